/* Demo: the segmentation operations. */
#include "demo.h"

void demo_segmentation(const struct demo* d) { (void)d; }
