/* Demo: the segmentation, morphology and edge operations. */
#include <stdio.h>
#include <stdlib.h>

#include "demo.h"
#include "imgop.h"

static float* image(size_t n) {
    float* p = calloc(n, sizeof(float));
    if (p == NULL)
        exit(1);
    return p;
}

/* Watershed regions of the relief -distance: basins gather around the points
 * farthest from any edge and meet on the edges. Drawn as crack edges:
 * boundaries black, regions white. */
static void watershed_regions(const struct demo* d, const float* distance) {
    imgop_watersheds_fn watersheds = (imgop_watersheds_fn)demo_symbol(d, "imgop_watersheds_c");
    imgop_regionimagetocrackedgeimage_fn crack_edges =
        (imgop_regionimagetocrackedgeimage_fn)demo_symbol(d, "imgop_regionimagetocrackedgeimage_c");
    int w = d->width, h = d->height, cw = 2 * w - 1, ch = 2 * h - 1;
    size_t n = (size_t)w * (size_t)h, cn = (size_t)cw * (size_t)ch;
    float *relief = image(n), *labels = image(n), *cells = image(cn);

    for (size_t i = 0; i < n; ++i)
        relief[i] = -distance[i];
    int regions = watersheds(relief, labels, w, h);
    if (regions < 0)
        demo_check("imgop_watersheds_c", 1);
    printf("watersheds: %d regions\n", regions);
    /* Labels start at 1, so marker 0 tells boundaries apart. */
    demo_check("imgop_regionimagetocrackedgeimage_c", crack_edges(labels, cells, w, h, 0.0f));
    for (size_t i = 0; i < cn; ++i)
        cells[i] = cells[i] == 0.0f ? 0.0f : 255.0f;
    demo_write(d, "watershed_crack_edges", cells, cw, ch);
    free(relief);
    free(labels);
    free(cells);
}

void demo_segmentation(const struct demo* d) {
    imgop_cannyedgeimage_fn canny =
        (imgop_cannyedgeimage_fn)demo_symbol(d, "imgop_cannyedgeimage_c");
    imgop_differenceofexponentialedgeimage_fn doe =
        (imgop_differenceofexponentialedgeimage_fn)demo_symbol(
            d, "imgop_differenceofexponentialedgeimage_c");
    imgop_distancetransform_fn distance =
        (imgop_distancetransform_fn)demo_symbol(d, "imgop_distancetransform_c");
    imgop_discerosion_fn erosion = (imgop_discerosion_fn)demo_symbol(d, "imgop_discerosion_c");
    imgop_discdilation_fn dilation = (imgop_discdilation_fn)demo_symbol(d, "imgop_discdilation_c");
    int w = d->width, h = d->height;
    size_t n = (size_t)w * (size_t)h;
    float *edges = image(n), *other = image(n), *result = image(n);

    /* Edge operations only mark edge pixels: start from zeros. */
    demo_check("imgop_cannyedgeimage_c", canny(d->picture, edges, w, h, 1.5f, 4.0f, 255.0f));
    demo_write(d, "canny_edges", edges, w, h);
    demo_check("imgop_differenceofexponentialedgeimage_c",
               doe(d->picture, other, w, h, 1.5f, 2.0f, 255.0f));
    demo_write(d, "doe_edges", other, w, h);

    /* Euclidean distance of every pixel to the nearest Canny edge pixel. */
    demo_check("imgop_distancetransform_c", distance(edges, result, w, h, 0.0f, 2));
    demo_write(d, "distance_to_canny_edges", result, w, h);
    watershed_regions(d, result);

    /* Opening: erosion, then dilation of its result, with a disc of radius 4. */
    demo_check("imgop_discerosion_c", erosion(d->picture, other, w, h, 4));
    demo_check("imgop_discdilation_c", dilation(other, result, w, h, 4));
    demo_write(d, "opening", result, w, h);

    free(edges);
    free(other);
    free(result);
}
