/* A host built against an installed libimgop: linked with -limgop (no
 * dlopen), it includes only <imgop.h> and checks one entry point's result.
 * EXPECTED_VERSION is the version the CMake package or pkg-config reports. */
#include <imgop.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    if (strcmp(IMGOP_VERSION_STRING, EXPECTED_VERSION) != 0) {
        printf("consumer: imgop.h is version %s, the package %s\n", IMGOP_VERSION_STRING,
               EXPECTED_VERSION);
        return 1;
    }
    const float src[6] = {1, 2, 3, 4, 5, 6}; /* 3 x 2, row by row */
    float dest[6] = {0};
    imgop_reflectimage_fn reflect = imgop_reflectimage_c;
    int status = reflect(src, dest, 3, 2, 1); /* upside down */
    const float expected[6] = {4, 5, 6, 1, 2, 3};
    if (status != IMGOP_OK || memcmp(dest, expected, sizeof dest) != 0) {
        printf("consumer: imgop_reflectimage_c returned %d and wrong pixels\n", status);
        return 1;
    }
    printf("consumer: imgop %s, imgop_reflectimage_c works\n", IMGOP_VERSION_STRING);
    return 0;
}
