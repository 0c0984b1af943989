// foo and main.
#include <dlfcn.h>

#include "test_support.hpp"

TEST(Foo, DoublesEachValueAndReturnsTheCount) {
    double values[4] = {1.5, -2.0, 0.0, 7.0};
    EXPECT_EQ(foo(values, 3), 3);
    EXPECT_EQ(values[0], 3.0);
    EXPECT_EQ(values[1], -4.0);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_EQ(values[3], 7.0);  // beyond count: untouched
}

TEST(Foo, NonPositiveCountTouchesNothing) {
    for (int count : {0, -1, -1000}) {
        double values[2] = {1.0, 2.0};
        EXPECT_EQ(foo(values, count), count);
        EXPECT_EQ(values[0], 1.0);
        EXPECT_EQ(values[1], 2.0);
    }
}

// The library's main, looked up by name as a host does (this test program has
// a main of its own).
TEST(Main, ReturnsZeroEveryTime) {
    void* library = dlopen(IMGOP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto library_main = reinterpret_cast<imgop_main_fn>(dlsym(library, "main"));
    ASSERT_NE(library_main, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(library_main(), 0);
    dlclose(library);
}
