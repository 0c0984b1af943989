// The test programs' own main. libimgop exports a function named main, so a
// main taken from an archive (gtest_main) would lose to the library's at link
// time and the program would run no test at all.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
