/* A C99 host: includes the public header and reaches the library only
 * through dlopen and dlsym, by name. */
#include <dlfcn.h>
#include <stdio.h>

#include "imgop.h"

typedef int (*foo_fn)(double*, int);
typedef int (*smooth_fn)(const float*, float*, int, int, float);

static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    void* lib = dlopen(IMGOP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        printf("cannot load %s: %s\n", IMGOP_LIBRARY_PATH, dlerror());
        return 1;
    }
    foo_fn foo_ptr;
    imgop_main_fn main_ptr;
    /* POSIX's way of turning dlsym's object pointer into a function pointer. */
    *(void**)(&foo_ptr) = dlsym(lib, "foo");
    *(void**)(&main_ptr) = dlsym(lib, "main");
    expect(foo_ptr != NULL && main_ptr != NULL, "foo and main are exported");
    if (foo_ptr != NULL) {
        double values[3] = {1.5, -2.0, 0.0};
        expect(foo_ptr(values, 3) == 3, "foo returns the count");
        expect(values[0] == 3.0 && values[1] == -4.0 && values[2] == 0.0, "foo doubles");
    }
    if (main_ptr != NULL)
        expect(main_ptr() == 0 && main_ptr() == 0, "main returns 0");
    expect(IMGOP_OK == 0 && IMGOP_FAILED == 1 && IMGOP_INVALID == 2 && IMGOP_SIZE_MISMATCH == 3 &&
               IMGOP_REGIONS_FAILED == -1,
           "status values");
    expect(dlsym(lib, "imgop_exportgrayimage_c") != NULL, "an image operation by name");
    dlclose(lib);
    printf("%s\n", failures == 0 ? "c host: all checks passed" : "c host: checks failed");
    return failures == 0 ? 0 : 1;
}
