// TypeScript declarations of the imgop package. Written by cmake/bindings.py from include/imgop.h; edit the header, not this file.
// The raw entry points take the header's arguments; pointers are typed arrays.

export interface RawLibrary {
  foo(values: Float64Array, count: number): number;
  main(): number;
  get_width_c(path: string): number;
  get_height_c(path: string): number;
  get_numbands_c(path: string): number;
  imgop_importgrayimage_c(dest: Float32Array, width: number, height: number, path: string): number;
  imgop_importrgbimage_c(red: Float32Array, green: Float32Array, blue: Float32Array, width: number, height: number, path: string): number;
  imgop_exportgrayimage_c(src: Float32Array, width: number, height: number, path: string): number;
  imgop_exportrgbimage_c(red: Float32Array, green: Float32Array, blue: Float32Array, width: number, height: number, path: string): number;
  imgop_convolveimage_c(src: Float32Array, dest: Float32Array, kernel: Float64Array | null, width: number, height: number, kernel_width: number, kernel_height: number): number;
  imgop_separableconvolveimage_c(src: Float32Array, dest: Float32Array, kernel_x: Float64Array | null, kernel_y: Float64Array | null, width: number, height: number, kernel_x_length: number, kernel_y_length: number): number;
  imgop_gaussiansmoothing_c(src: Float32Array, dest: Float32Array, width: number, height: number, scale: number): number;
  imgop_gaussiangradient_c(src: Float32Array, dest_x: Float32Array, dest_y: Float32Array, width: number, height: number, scale: number): number;
  imgop_gaussiangradientmagnitude_c(src: Float32Array, dest: Float32Array, width: number, height: number, scale: number): number;
  imgop_laplacianofgaussian_c(src: Float32Array, dest: Float32Array, width: number, height: number, scale: number): number;
  imgop_hessianmatrixofgaussian_c(src: Float32Array, dest_xx: Float32Array, dest_xy: Float32Array, dest_yy: Float32Array, width: number, height: number, scale: number): number;
  imgop_simplesharpening_c(src: Float32Array, dest: Float32Array, width: number, height: number, sharpening_factor: number): number;
  imgop_gaussiansharpening_c(src: Float32Array, dest: Float32Array, width: number, height: number, sharpening_factor: number, scale: number): number;
  imgop_nonlineardiffusion_c(src: Float32Array, dest: Float32Array, width: number, height: number, edge_threshold: number, scale: number): number;
  imgop_structuretensor_c(src: Float32Array, xx: Float32Array, xy: Float32Array, yy: Float32Array, width: number, height: number, inner_scale: number, outer_scale: number): number;
  imgop_boundarytensor_c(src: Float32Array, xx: Float32Array, xy: Float32Array, yy: Float32Array, width: number, height: number, scale: number): number;
  imgop_boundarytensor1_c(src: Float32Array, xx: Float32Array, xy: Float32Array, yy: Float32Array, width: number, height: number, scale: number): number;
  imgop_gradientenergytensor_c(src: Float32Array, derivative_kernel: Float64Array | null, smoothing_kernel: Float64Array | null, xx: Float32Array, xy: Float32Array, yy: Float32Array, width: number, height: number, derivative_size: number, smoothing_size: number): number;
  imgop_tensoreigenrepresentation_c(xx: Float32Array, xy: Float32Array, yy: Float32Array, large_eigenvalue: Float32Array, small_eigenvalue: Float32Array, orientation: Float32Array, width: number, height: number): number;
  imgop_tensortrace_c(xx: Float32Array, xy: Float32Array, yy: Float32Array, trace: Float32Array, width: number, height: number): number;
  imgop_tensortoedgecorner_c(xx: Float32Array, xy: Float32Array, yy: Float32Array, edgeness: Float32Array, orientation: Float32Array, cornerness: Float32Array, width: number, height: number): number;
  imgop_hourglassfilter_c(xx: Float32Array, xy: Float32Array, yy: Float32Array, out_xx: Float32Array, out_xy: Float32Array, out_yy: Float32Array, width: number, height: number, sigma: number, rho: number): number;
  imgop_resizeimage_c(src: Float32Array, dest: Float32Array, width: number, height: number, dest_width: number, dest_height: number, method: number): number;
  imgop_rotateimage_c(src: Float32Array, dest: Float32Array, width: number, height: number, angle: number, spline_order: number): number;
  imgop_affinewarpimage_c(src: Float32Array, dest: Float32Array, matrix: Float64Array | null, width: number, height: number, spline_order: number): number;
  imgop_reflectimage_c(src: Float32Array, dest: Float32Array, width: number, height: number, mode: number): number;
  imgop_fouriertransform_c(src: Float32Array, real: Float32Array, imag: Float32Array, width: number, height: number): number;
  imgop_labelimage_c(src: Float32Array, dest: Float32Array, width: number, height: number): number;
  imgop_watersheds_c(src: Float32Array, dest: Float32Array, width: number, height: number): number;
  imgop_regionimagetocrackedgeimage_c(src: Float32Array, dest: Float32Array, width: number, height: number, edge_marker: number): number;
  imgop_distancetransform_c(src: Float32Array, dest: Float32Array, width: number, height: number, background: number, norm: number): number;
  imgop_discerosion_c(src: Float32Array, dest: Float32Array, width: number, height: number, radius: number): number;
  imgop_discdilation_c(src: Float32Array, dest: Float32Array, width: number, height: number, radius: number): number;
  imgop_cannyedgeimage_c(src: Float32Array, dest: Float32Array, width: number, height: number, scale: number, gradient_threshold: number, edge_marker: number): number;
  imgop_differenceofexponentialedgeimage_c(src: Float32Array, dest: Float32Array, width: number, height: number, scale: number, gradient_threshold: number, edge_marker: number): number;
}

/** The loaded library's entry points, as the header declares them. */
export function library(): RawLibrary;

export * from "./api";
