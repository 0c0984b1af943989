/* Demo: the geometry operations. */
#include <math.h>
#include <stdlib.h>

#include "demo.h"
#include "imgop.h"

static float* buffer(size_t n) {
    float* p = malloc(sizeof(float) * n);
    if (p == NULL)
        exit(1);
    return p;
}

void demo_geometry(const struct demo* d) {
    int w = d->width, h = d->height;
    size_t n = (size_t)w * (size_t)h;
    imgop_rotateimage_fn rotate;
    imgop_resizeimage_fn resize;
    imgop_fouriertransform_fn fourier;
    *(void**)(&rotate) = demo_symbol(d, "imgop_rotateimage_c");
    *(void**)(&resize) = demo_symbol(d, "imgop_resizeimage_c");
    *(void**)(&fourier) = demo_symbol(d, "imgop_fouriertransform_c");

    /* 30 degrees counter-clockwise, cubic spline; the corners that map
     * outside keep the pre-filled black. */
    float* rotated = buffer(n);
    for (size_t i = 0; i < n; ++i)
        rotated[i] = 0.0f;
    demo_check("imgop_rotateimage_c", rotate(d->picture, rotated, w, h, 30.0f, 3));
    demo_write(d, "rotate_30_cubic", rotated, w, h);
    free(rotated);

    /* Half as wide, one and a half times as high, quadratic spline. */
    int rw = w / 2 > 1 ? w / 2 : 2, rh = h + h / 2 > 1 ? h + h / 2 : 2;
    float* resized = buffer((size_t)rw * (size_t)rh);
    demo_check("imgop_resizeimage_c", resize(d->picture, resized, w, h, rw, rh, 2));
    demo_write(d, "resize_quadratic", resized, rw, rh);
    free(resized);

    /* log(1 + |F|) of the centred spectrum: the zero frequency in the middle. */
    float* real = buffer(n);
    float* imag = buffer(n);
    demo_check("imgop_fouriertransform_c", fourier(d->picture, real, imag, w, h));
    for (size_t i = 0; i < n; ++i)
        real[i] = (float)log1p(hypot(real[i], imag[i]));
    demo_write(d, "spectrum_log_magnitude", real, w, h);
    free(imag);
    free(real);
}
