/* Demo: the tensors operations. */
#include <stdlib.h>

#include "demo.h"
#include "imgop.h"

static float* image_buffer(int width, int height) {
    float* p = malloc(sizeof(float) * (size_t)width * (size_t)height);
    if (p == NULL)
        exit(1);
    return p;
}

void demo_tensors(const struct demo* d) {
    imgop_structuretensor_fn structure;
    imgop_tensortoedgecorner_fn edge_corner;
    *(void**)(&structure) = demo_symbol(d, "imgop_structuretensor_c");
    *(void**)(&edge_corner) = demo_symbol(d, "imgop_tensortoedgecorner_c");

    const int w = d->width, h = d->height;
    float* xx = image_buffer(w, h);
    float* xy = image_buffer(w, h);
    float* yy = image_buffer(w, h);

    /* Gradient at scale 1, products smoothed at scale 3. */
    demo_check("imgop_structuretensor_c", structure(d->picture, xx, xy, yy, w, h, 1.0f, 3.0f));
    /* The split overwrites the tensor bands in place: edgeness into xx,
     * orientation into xy, cornerness into yy. */
    demo_check("imgop_tensortoedgecorner_c", edge_corner(xx, xy, yy, xx, xy, yy, w, h));
    demo_write(d, "structure_tensor_edgeness", xx, w, h);
    demo_write(d, "structure_tensor_cornerness", yy, w, h);

    free(xx);
    free(xy);
    free(yy);
}
