/* Demo: the filtering operations. */
#include "demo.h"

void demo_filtering(const struct demo* d) { (void)d; }
