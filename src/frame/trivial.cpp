// foo and main: two exports that belong to no image operation.
#include "imgop.h"

extern "C" IMGOP_API int foo(double* values, int count) {
    for (int i = 0; i < count; ++i)
        values[i] += values[i];
    return count;
}

// An ordinary exported function named main, not a program entry point.
extern "C" IMGOP_API int main() { return 0; }
