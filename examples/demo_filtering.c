/* Demo: the filtering operations. */
#include <stdlib.h>

#include "demo.h"
#include "imgop.h"

/* Applies four filters to the same unchanged picture, so no result feeds the next one. The entry
   points are looked up first, which means a missing one ends the demo before any filtering starts.
   Each call is then checked and its output written to a file named after its parameters. */
void demo_filtering(const struct demo* d) {
    imgop_gaussiansmoothing_fn smoothing;
    imgop_gaussiangradientmagnitude_fn magnitude;
    imgop_gaussiansharpening_fn sharpening;
    imgop_nonlineardiffusion_fn diffusion;
    *(void**)(&smoothing) = demo_symbol(d, "imgop_gaussiansmoothing_c");
    *(void**)(&magnitude) = demo_symbol(d, "imgop_gaussiangradientmagnitude_c");
    *(void**)(&sharpening) = demo_symbol(d, "imgop_gaussiansharpening_c");
    *(void**)(&diffusion) = demo_symbol(d, "imgop_nonlineardiffusion_c");

    const int w = d->width, h = d->height;
    /* Shared by all four filters and not initialised: a result must be written out before the next
       call replaces it. */
    float* out = malloc(sizeof(float) * (size_t)w * (size_t)h);
    if (out == NULL)
        exit(1);

    demo_check("imgop_gaussiansmoothing_c", smoothing(d->picture, out, w, h, 2.0f));
    demo_write(d, "smoothing_scale2", out, w, h);

    demo_check("imgop_gaussiangradientmagnitude_c", magnitude(d->picture, out, w, h, 1.5f));
    demo_write(d, "gradient_magnitude_scale1.5", out, w, h);

    /* Unsharp masking: 1.5 times the difference to a smoothing at scale 1.5. */
    demo_check("imgop_gaussiansharpening_c", sharpening(d->picture, out, w, h, 1.5f, 1.5f));
    demo_write(d, "sharpening_factor1.5_scale1.5", out, w, h);

    /* Edges with gradients well above 8 gray values per pixel are kept. */
    demo_check("imgop_nonlineardiffusion_c", diffusion(d->picture, out, w, h, 8.0f, 6.0f));
    demo_write(d, "diffusion_threshold8_scale6", out, w, h);

    free(out);
}
