/*
 * imgop demo: a C host that loads libimgop at run time, as any foreign
 * function interface would, and writes what it computes as PNG files.
 *
 *   imgop_demo [--library PATH] [--out DIR] [IMAGE]
 *
 * Without IMAGE it makes a test picture of its own; with IMAGE it reads that
 * file (gray or colour; colour is averaged to gray) instead.
 */
#include <dlfcn.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "demo.h"
#include "imgop.h"

#ifndef IMGOP_DEFAULT_LIBRARY
/* Runs an image library that is bound only at run time: main opens it with dlopen, makes or reads
   one gray picture, and hands both to the operation families in a shared struct demo. Entry points
   are fetched by name through demo_symbol, their status goes through demo_check, and results leave
   through demo_write. The library handle must be set before the first lookup, and picture, width
   and height before round_trip and the demo_ families run. Most failures end the process at once,
   so callers carry no error paths. */
#define IMGOP_DEFAULT_LIBRARY "libimgop.so.1"
#endif

/* The returned pointer is never NULL, so callers use it unchecked. They cast it to a function type
   from imgop.h, and the compiler cannot check that the name and the type belong together: change
   both at once. */
void* demo_symbol(const struct demo* d, const char* name) {
    void* f = dlsym(d->library, name);
    if (f == NULL) {
        fprintf(stderr, "imgop_demo: the library has no %s\n", name);
        exit(1);
    }
    return f;
}

void demo_check(const char* what, int status) {
    if (status != IMGOP_OK) {
        fprintf(stderr, "imgop_demo: %s returned %d\n", what, status);
        exit(1);
    }
}

/* Width and height describe this buffer, not the picture in d, because some results have another
   size. The path also serves as the label that demo_check prints when the export fails. */
void demo_write(const struct demo* d, const char* name, const float* image, int width, int height) {
    char path[4096];
    imgop_exportgrayimage_fn export_gray =
        (imgop_exportgrayimage_fn)demo_symbol(d, "imgop_exportgrayimage_c");
    snprintf(path, sizeof path, "%s/%s.png", d->out_dir, name);
    demo_check(path, export_gray(image, width, height, path));
    printf("wrote %s (%d x %d)\n", path, width, height);
}

/* Rings and a bright square on a gentle ramp, with a dark disc: edges,
 * corners, flat regions and several regions for the segmentation. */
static float* make_picture(int width, int height) {
    /* Converting to size_t before multiplying keeps the product out of int arithmetic. */
    float* p = malloc(sizeof(float) * (size_t)width * (size_t)height);
    if (p == NULL)
        exit(1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double cx = x - 0.35 * width, cy = y - 0.5 * height;
            double r = sqrt(cx * cx + cy * cy);
            /* A ramp from 60 towards 100 plus damped rings. At the ring centre of the default 240
               x 160 picture, x = 84 and r = 0, this gives 60 + 14 + 50 = 124. */
            double v = 60.0 + 40.0 * x / width + 50.0 * cos(r / 4.0) * exp(-r / 40.0);
            if (x > 0.6 * width && x < 0.85 * width && y > 0.2 * height && y < 0.5 * height)
                v = 230.0;
            double dx = x - 0.72 * width, dy = y - 0.75 * height;
            /* The radius is a tenth of the width: for 240 columns the limit is 576, which is 24
               squared. This test comes after the bright area, so the disc would win where the two
               overlap. */
            if (dx * dx + dy * dy < 0.01 * width * width)
                v = 15.0;
            p[(size_t)y * (size_t)width + (size_t)x] = (float)v;
        }
    }
    /* The caller owns the buffer and frees it. */
    return p;
}

/* Reads the user's image as gray: gray files directly, colour files averaged. */
static float* read_picture(const struct demo* d, const char* path, int* width, int* height) {
    imgop_get_width_fn get_width = (imgop_get_width_fn)demo_symbol(d, "get_width_c");
    imgop_get_height_fn get_height = (imgop_get_height_fn)demo_symbol(d, "get_height_c");
    imgop_get_numbands_fn get_numbands = (imgop_get_numbands_fn)demo_symbol(d, "get_numbands_c");
    int w = get_width(path), h = get_height(path), bands = get_numbands(path);
    /* A zero size is taken as the sign of an unreadable file, so this test must come before the
       size is used for an allocation. */
    if (w == 0 || h == 0) {
        fprintf(stderr, "imgop_demo: cannot read %s\n", path);
        exit(1);
    }
    printf("%s: %d x %d, %d band(s)\n", path, w, h, bands);
    size_t n = (size_t)w * (size_t)h;
    float* gray = malloc(sizeof(float) * n);
    if (gray == NULL)
        exit(1);
    if (bands == 1) {
        imgop_importgrayimage_fn import_gray =
            (imgop_importgrayimage_fn)demo_symbol(d, "imgop_importgrayimage_c");
        demo_check("imgop_importgrayimage_c", import_gray(gray, w, h, path));
    } else {
        imgop_importrgbimage_fn import_rgb =
            (imgop_importrgbimage_fn)demo_symbol(d, "imgop_importrgbimage_c");
        /* One block holds three planes in a row: red from 0, green from n, blue from 2n. The
           import gets a pointer to each. */
        float* rgb = malloc(sizeof(float) * n * 3);
        if (rgb == NULL)
            exit(1);
        demo_check("imgop_importrgbimage_c", import_rgb(rgb, rgb + n, rgb + 2 * n, w, h, path));
        /* Plain mean without luminance weights: 30, 60 and 90 give 60. */
        for (size_t i = 0; i < n; ++i)
            gray[i] = (rgb[i] + rgb[n + i] + rgb[2 * n + i]) / 3.0f;
        free(rgb);
    }
    *width = w;
    *height = h;
    return gray;
}

/* Exports the picture as a colour file and as a float TIFF and reads both back. */
static void round_trip(const struct demo* d) {
    /* One path buffer serves both files, so every use of the PNG name must come before the TIFF
       name is formatted. */
    char path[4096];
    int w = d->width, h = d->height;
    size_t n = (size_t)w * (size_t)h;
    float* bands = malloc(sizeof(float) * n * 3);
    if (bands == NULL)
        exit(1);
    /* Three different planes, so that the file is really coloured: the picture, its inverse, and a
       ramp over the columns. Column 120 of 240 gets 127.5 in the last one. */
    for (size_t i = 0; i < n; ++i) {
        bands[i] = d->picture[i];
        bands[n + i] = 255.0f - d->picture[i];
        bands[2 * n + i] = (float)(i % (size_t)w) * 255.0f / (float)w;
    }
    imgop_exportrgbimage_fn export_rgb =
        (imgop_exportrgbimage_fn)demo_symbol(d, "imgop_exportrgbimage_c");
    snprintf(path, sizeof path, "%s/picture_rgb.png", d->out_dir);
    demo_check("imgop_exportrgbimage_c", export_rgb(bands, bands + n, bands + 2 * n, w, h, path));
    printf("wrote %s (%d x %d, colour)\n", path, w, h);

    imgop_get_width_fn get_width = (imgop_get_width_fn)demo_symbol(d, "get_width_c");
    imgop_get_height_fn get_height = (imgop_get_height_fn)demo_symbol(d, "get_height_c");
    imgop_get_numbands_fn get_numbands = (imgop_get_numbands_fn)demo_symbol(d, "get_numbands_c");
    printf("  read back: %d x %d, %d bands\n", get_width(path), get_height(path),
           get_numbands(path));
    imgop_importrgbimage_fn import_rgb =
        (imgop_importrgbimage_fn)demo_symbol(d, "imgop_importrgbimage_c");
    /* Overwrites the planes that were just exported. Only the status is checked here, the values
       are not compared. */
    demo_check("imgop_importrgbimage_c", import_rgb(bands, bands + n, bands + 2 * n, w, h, path));

    imgop_exportgrayimage_fn export_gray =
        (imgop_exportgrayimage_fn)demo_symbol(d, "imgop_exportgrayimage_c");
    imgop_importgrayimage_fn import_gray =
        (imgop_importgrayimage_fn)demo_symbol(d, "imgop_importgrayimage_c");
    snprintf(path, sizeof path, "%s/picture_float.tif", d->out_dir);
    demo_check("imgop_exportgrayimage_c", export_gray(d->picture, w, h, path));
    /* Reuses the first n floats of the block. The comparison below is of raw bytes, so even 0.0
       against -0.0 would count as a change; a difference is printed but does not stop the demo. */
    demo_check("imgop_importgrayimage_c", import_gray(bands, w, h, path));
    printf("wrote %s (float TIFF): read back %s\n", path,
           memcmp(bands, d->picture, sizeof(float) * n) == 0 ? "bit for bit" : "CHANGED");
    free(bands);
}

int main(int argc, char** argv) {
    const char* library_path = IMGOP_DEFAULT_LIBRARY;
    const char* image_path = NULL;
    struct demo d = {NULL, NULL, 240, 160, "demo-output"};
    /* The last value given for an option or for the image wins. */
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--library") == 0 && i + 1 < argc)
            library_path = argv[++i];
        else if (strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            d.out_dir = argv[++i];
        else
            image_path = argv[i];
    }
    /* RTLD_NOW resolves undefined functions here, so a missing dependency shows up in dlerror and
       not in the middle of a call. RTLD_LOCAL keeps the library's symbols out of the global scope. */
    d.library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
    if (d.library == NULL) {
        fprintf(stderr, "imgop_demo: %s\n", dlerror());
        return 1;
    }
    /* An existing folder is accepted, so the demo can be repeated. Only the last path component is
       created; its parent must exist. */
    if (mkdir(d.out_dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "imgop_demo: cannot create %s\n", d.out_dir);
        return 1;
    }
    /* The default size stays for the generated picture, while read_picture replaces it with that
       of the file. */
    float* picture = image_path ? read_picture(&d, image_path, &d.width, &d.height)
                                : make_picture(d.width, d.height);
    d.picture = picture;
    demo_write(&d, "picture", picture, d.width, d.height);
    round_trip(&d);
    demo_filtering(&d);
    demo_tensors(&d);
    demo_geometry(&d);
    demo_segmentation(&d);
    printf("all results are in %s/\n", d.out_dir);
    free(picture);
    /* Comes last because function pointers from demo_symbol must not be used once the library is
       closed. */
    dlclose(d.library);
    return 0;
}
