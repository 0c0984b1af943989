-- cdef (begin): Written by cmake/bindings.py from include/imgop.h; edit the header, not this file.
local CDEF = [[
  int foo(double* values, int count);
  int main(void);
  int get_width_c(const char* path);
  int get_height_c(const char* path);
  int get_numbands_c(const char* path);
  int imgop_importgrayimage_c(float* dest, int width, int height, const char* path);
  int imgop_importrgbimage_c(float* red, float* green, float* blue, int width, int height, const char* path);
  int imgop_exportgrayimage_c(const float* src, int width, int height, const char* path);
  int imgop_exportrgbimage_c(const float* red, const float* green, const float* blue, int width, int height, const char* path);
  int imgop_convolveimage_c(const float* src, float* dest, const double* kernel, int width, int height, int kernel_width, int kernel_height);
  int imgop_separableconvolveimage_c(const float* src, float* dest, const double* kernel_x, const double* kernel_y, int width, int height, int kernel_x_length, int kernel_y_length);
  int imgop_gaussiansmoothing_c(const float* src, float* dest, int width, int height, float scale);
  int imgop_gaussiangradient_c(const float* src, float* dest_x, float* dest_y, int width, int height, float scale);
  int imgop_gaussiangradientmagnitude_c(const float* src, float* dest, int width, int height, float scale);
  int imgop_laplacianofgaussian_c(const float* src, float* dest, int width, int height, float scale);
  int imgop_hessianmatrixofgaussian_c(const float* src, float* dest_xx, float* dest_xy, float* dest_yy, int width, int height, float scale);
  int imgop_simplesharpening_c(const float* src, float* dest, int width, int height, float sharpening_factor);
  int imgop_gaussiansharpening_c(const float* src, float* dest, int width, int height, float sharpening_factor, float scale);
  int imgop_nonlineardiffusion_c(const float* src, float* dest, int width, int height, float edge_threshold, float scale);
  int imgop_structuretensor_c(const float* src, float* xx, float* xy, float* yy, int width, int height, float inner_scale, float outer_scale);
  int imgop_boundarytensor_c(const float* src, float* xx, float* xy, float* yy, int width, int height, float scale);
  int imgop_boundarytensor1_c(const float* src, float* xx, float* xy, float* yy, int width, int height, float scale);
  int imgop_gradientenergytensor_c(const float* src, const double* derivative_kernel, const double* smoothing_kernel, float* xx, float* xy, float* yy, int width, int height, int derivative_size, int smoothing_size);
  int imgop_tensoreigenrepresentation_c(const float* xx, const float* xy, const float* yy, float* large_eigenvalue, float* small_eigenvalue, float* orientation, int width, int height);
  int imgop_tensortrace_c(const float* xx, const float* xy, const float* yy, float* trace, int width, int height);
  int imgop_tensortoedgecorner_c(const float* xx, const float* xy, const float* yy, float* edgeness, float* orientation, float* cornerness, int width, int height);
  int imgop_hourglassfilter_c(const float* xx, const float* xy, const float* yy, float* out_xx, float* out_xy, float* out_yy, int width, int height, float sigma, float rho);
  int imgop_resizeimage_c(const float* src, float* dest, int width, int height, int dest_width, int dest_height, int method);
  int imgop_rotateimage_c(const float* src, float* dest, int width, int height, float angle, int spline_order);
  int imgop_affinewarpimage_c(const float* src, float* dest, const double* matrix, int width, int height, int spline_order);
  int imgop_reflectimage_c(const float* src, float* dest, int width, int height, int mode);
  int imgop_fouriertransform_c(const float* src, float* real, float* imag, int width, int height);
  int imgop_labelimage_c(const float* src, float* dest, int width, int height);
  int imgop_watersheds_c(const float* src, float* dest, int width, int height);
  int imgop_regionimagetocrackedgeimage_c(const float* src, float* dest, int width, int height, float edge_marker);
  int imgop_distancetransform_c(const float* src, float* dest, int width, int height, float background, int norm);
  int imgop_discerosion_c(const float* src, float* dest, int width, int height, int radius);
  int imgop_discdilation_c(const float* src, float* dest, int width, int height, int radius);
  int imgop_cannyedgeimage_c(const float* src, float* dest, int width, int height, float scale, float gradient_threshold, float edge_marker);
  int imgop_differenceofexponentialedgeimage_c(const float* src, float* dest, int width, int height, float scale, float gradient_threshold, float edge_marker);
]]
-- cdef (end)
