/* A C99 host: includes the public header and reaches the library only
 * through dlopen and dlsym, by name. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "imgop.h"

/* Loads the library at run time, calls a few of its exports and checks the header's constants
   against literal values. Failed checks are counted here and the run goes on, so one run reports
   them all; only a failed load ends it early. */
static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    /* RTLD_NOW resolves undefined functions here, so an unresolved one fails the load, not a later
       call. */
    void* lib = dlopen(IMGOP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        printf("cannot load %s: %s\n", IMGOP_LIBRARY_PATH, dlerror());
        return 1;
    }
    imgop_foo_fn foo_ptr;
    /* Looked up through the library's handle, so it finds the library's own main, not this one. */
    imgop_main_fn main_ptr;
    /* POSIX's way of turning dlsym's object pointer into a function pointer. */
    *(void**)(&foo_ptr) = dlsym(lib, "foo");
    *(void**)(&main_ptr) = dlsym(lib, "main");
    expect(foo_ptr != NULL && main_ptr != NULL, "foo and main are exported");
    if (foo_ptr != NULL) {
        double values[3] = {1.5, -2.0, 0.0};
        expect(foo_ptr(values, 3) == 3, "foo returns the count");
        /* The array is changed in place; these values double exactly in binary, so == is enough. */
        expect(values[0] == 3.0 && values[1] == -4.0 && values[2] == 0.0, "foo doubles");
    }
    if (main_ptr != NULL)
        expect(main_ptr() == 0 && main_ptr() == 0, "main returns 0");
    char version[32];
    snprintf(version, sizeof version, "%d.%d.%d", IMGOP_VERSION_MAJOR, IMGOP_VERSION_MINOR,
             IMGOP_VERSION_PATCH);
    expect(strcmp(version, IMGOP_VERSION_STRING) == 0, "version string matches the numbers");
    expect(IMGOP_OK == 0 && IMGOP_FAILED == 1 && IMGOP_INVALID == 2 && IMGOP_SIZE_MISMATCH == 3 &&
               IMGOP_REGIONS_FAILED == -1,
           "status values");
    imgop_reflectimage_fn reflect;
    *(void**)(&reflect) = dlsym(lib, "imgop_reflectimage_c");
    expect(reflect != NULL, "an image operation by name");
    if (reflect != NULL) {
        const float src[6] = {1, 2, 3, 4, 5, 6}; /* 3 x 2 */
        float dest[6] = {0};
        expect(reflect(src, dest, 3, 2, 2) == IMGOP_OK, "left-right reflection succeeds");
        /* Each row reverses on its own: 1 2 3 becomes 3 2 1, and 4 5 6 becomes 6 5 4. */
        expect(dest[0] == 3 && dest[1] == 2 && dest[2] == 1 && dest[3] == 6 && dest[5] == 4,
               "left-right reflection through the header's pointer type");
    }
    /* The pointers from dlsym must not be called after this. */
    dlclose(lib);
    printf("%s\n", failures == 0 ? "c host: all checks passed" : "c host: checks failed");
    return failures == 0 ? 0 : 1;
}
