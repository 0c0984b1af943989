/* Shared pieces of the demo host: the loaded library, the picture, output. */
#ifndef IMGOP_DEMO_H
#define IMGOP_DEMO_H

struct demo {
    void* library;        /* handle from dlopen */
    const float* picture; /* the gray picture every operation works on */
    int width;
    int height;
    const char* out_dir; /* where the PNG files go */
};

/* Looks an entry point up by name; exits with a message when it is missing. */
void* demo_symbol(const struct demo* d, const char* name);

/* Writes a gray buffer as out_dir/name.png (stretched to 0..255) and says so. */
void demo_write(const struct demo* d, const char* name, const float* image, int width, int height);

/* Reports a failed call and exits. */
void demo_check(const char* what, int status);

/* The operations of each family, run on the picture. */
void demo_filtering(const struct demo* d);
void demo_tensors(const struct demo* d);
void demo_geometry(const struct demo* d);
void demo_segmentation(const struct demo* d);

#endif
