/* Demo: the tensors operations. */
#include "demo.h"

void demo_tensors(const struct demo* d) { (void)d; }
