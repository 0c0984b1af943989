/* Demo: the geometry operations. */
#include "demo.h"

void demo_geometry(const struct demo* d) { (void)d; }
