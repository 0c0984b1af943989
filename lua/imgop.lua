-- imgop for LuaJIT: the operations of libimgop on float arrays, through the ffi.
--
-- An image is a float array (ffi.new("float[?]", width * height), or any float
-- pointer) of width * height samples row by row, pixel (x, y) at index
-- y * width + x, passed with its width and height. Multi-band results are tables
-- of such arrays: gradient {x, y}; Hessian and tensors {xx, xy, yy}. Every
-- operation takes an options table whose `out` writes into existing arrays; out may
-- be (or overlap) an input, which is then copied first, so the result is the same.
-- Failures raise an error object (kind "ImgopError", "ValueError", "TypeError",
-- "FileNotFoundError" or "LibraryNotFoundError", and message) with the likely
-- reason, as the Python package does; tostring() gives "kind: message".
--
-- The library is loaded on first use from imgop.load(path), the environment
-- variable IMGOP_LIBRARY, a libimgop.so next to this file, or the system loader
-- (libimgop.so.1).
--
--   local imgop = require("imgop")
--   local smooth = imgop.gaussian_smoothing(image, width, height, 2.0)

local ffi = require("ffi")
local bit = require("bit")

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
ffi.cdef(CDEF)

-- rules (begin): Written by cmake/rules.py from include/imgop_rules.toml, include/imgop.h and CMakeLists.txt; edit those, not this file.
local RULES = {
  VERSION = "1.0.0",
  SONAME = "libimgop.so.1",
  STATUS = {
    ["OK"] = 0,
    ["FAILED"] = 1,
    ["INVALID"] = 2,
    ["SIZE_MISMATCH"] = 3,
    ["REGIONS_FAILED"] = -1,
  },
  LIMITS = {
    ["INT_MAX"] = 2147483647,
    ["MAX_PIXELS"] = 2147483647,
    ["TINY_DERIVATIVE_SCALE"] = 0.026343781501054764,
    ["LARGEST_EXPONENTIAL_SCALE"] = 186528048.0,
    ["GAUSSIAN_RADIUS_BASE"] = 3.0,
    ["GAUSSIAN_RADIUS_PER_ORDER"] = 0.5,
    ["POLAR_RADIUS_FACTOR"] = 4.0,
    ["RESIZE_MINIMUM_SIDE"] = 2,
    ["DIFFUSION_MINIMUM_SIDE"] = 2,
    ["DIFFUSION_TIME_STEP"] = 5.0,
    ["SHARPENING_KERNEL_SIDE"] = 3,
    ["DEFAULT_SPLINE_ORDER"] = 3,
    ["SPLINE_MINIMUM_SIDE"] = {
      [0] = 1,
      [1] = 2,
      [2] = 4,
      [3] = 4,
      [4] = 6,
    },
    ["REGION_MINIMUM_SIDE"] = {
      ["label_image"] = 1,
      ["watersheds"] = 2,
    },
  },
  MODES = {
    ["SPLINE_ORDERS"] = {
      ["nearest"] = 0,
      ["linear"] = 1,
      ["quadratic"] = 2,
      ["cubic"] = 3,
      ["quartic"] = 4,
    },
    ["REFLECTIONS"] = {
      ["upside-down"] = 1,
      ["left-right"] = 2,
      ["both"] = 3,
    },
    ["RENAMED_REFLECTIONS"] = {
      ["vertical"] = "upside-down",
      ["horizontal"] = "left-right",
    },
    ["REFLECTION_TURNS"] = {
      ["upside-down"] = "upside down",
      ["left-right"] = "left to right",
    },
    ["NORMS"] = {
      ["linf"] = 0,
      ["l1"] = 1,
      ["l2"] = 2,
    },
  },
  EXTENSIONS = { "bmp", "exr", "gif", "hdr", "jpeg", "jpg", "pbm", "pgm", "png", "pnm", "ppm", "ras", "tif", "tiff", "xv" },
  FLOAT_EXTENSIONS = { "tif", "tiff", "xv" },
  FORMATS = {
    ["png"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = false,
      ["bands"] = { 1, 2, 3, 4 },
      ["writer"] = "png",
    },
    ["tif"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = true,
      ["bands"] = { 1, 2, 3, 4 },
      ["writer"] = "tiff",
    },
    ["tiff"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = true,
      ["bands"] = { 1, 2, 3, 4 },
      ["writer"] = "tiff",
    },
    ["pnm"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "pnm",
    },
    ["pgm"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "pnm",
    },
    ["ppm"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "pnm",
    },
    ["pbm"] = {
      ["integers"] = { "uint8", "uint16" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "pnm",
    },
    ["bmp"] = {
      ["integers"] = { "uint8" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "BMP",
    },
    ["gif"] = {
      ["integers"] = { "uint8" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "GIF",
    },
    ["jpg"] = {
      ["integers"] = { "uint8" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "JPEG",
    },
    ["jpeg"] = {
      ["integers"] = { "uint8" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "JPEG",
    },
    ["ras"] = {
      ["integers"] = { "uint8" },
      ["floats"] = false,
      ["bands"] = { 1, 3 },
      ["writer"] = "sun",
    },
    ["xv"] = {
      ["integers"] = {  },
      ["floats"] = true,
      ["bands"] = { 1, 3 },
      ["writer"] = "library",
    },
    ["hdr"] = {
      ["integers"] = {  },
      ["floats"] = true,
      ["bands"] = { 3 },
      ["writer"] = "library",
    },
    ["exr"] = {
      ["integers"] = {  },
      ["floats"] = true,
      ["bands"] = {  },
      ["writer"] = "library",
    },
  },
  TEMPORARY_PREFIX = ".imgop-",
  REASONS = {
    ["invalid"] = "invalid argument",
    ["out_of_memory"] = "out of memory",
    ["refused"] = "refused by the library: out of memory",
    ["unknown_status"] = "returned the unknown status {status}",
    ["factor"] = "factor must be non-negative, got {value}",
    ["scale"] = "{name} must be finite and positive, got {value}",
    ["scale_or_zero"] = "{name} must be finite and non-negative, got {value}",
    ["derivative_scale"] = "{name} {value} is below 0x1.af9dd4p-6 (about 0.02634), where the first-derivative kernel stops being finite",
    ["exponential_scale"] = "{name} {value} is above 186528048: VIGRA's exponential filter width log(1e-5) / log(exp(-1 / scale)) would not fit an int",
    ["fit"] = "the {what} of {taps} taps does not fit a {width} x {height} image",
    ["size"] = "the image must be at least {minimum} x {minimum} pixels, got {width} x {height}",
    ["pixels"] = "a {width} x {height} image has more than 2^31 - 1 pixels, the most the library's row arithmetic holds",
    ["odd_sides"] = "kernel sides must be odd, got {width} x {height} (columns x rows)",
    ["sides_fit"] = "the kernel of {kernel_width} x {kernel_height} taps does not fit a {width} x {height} image",
    ["odd_lengths"] = "kernel lengths must be odd, got {x} (x) and {y} (y)",
    ["length_fit"] = "{name} of {taps} taps does not fit a {width} x {height} image",
    ["spline_side"] = "spline order {order} needs an image of at least {minimum} x {minimum}, got {width} x {height}",
    ["resize_sides"] = "every side of the image and the result must be at least 2",
    ["resize_three"] = "order {order} needs sides of at least 3, got {width} x {height}",
    ["resize_doubling"] = "order {order} cannot double a side of {side} pixels",
    ["resize_table"] = "order {order} cannot map {source} to {target} pixels (table too large)",
    ["diffusion_threshold"] = "edge_threshold must be non-zero and its square representable, got {value}",
    ["diffusion_steps"] = "scale {value} needs more diffusion steps than an int holds",
    ["tensor_overflow"] = "the tensor overflows float32 ({cause})",
    ["hourglass_overflow"] = "the filtered tensors overflow float32 (sigma too small or tensors too large)",
    ["gradient_not_finite"] = "the gradient is not finite everywhere (NaN or infinite pixels, or overflow)",
    ["radius"] = "radius must be non-negative, got {value}",
    ["unknown_extension"] = "unknown extension {extension}; use one of {extensions}",
    ["encoder_failed"] = "the encoder failed",
    ["no_folder"] = "the folder {folder} does not exist",
    ["folder_locked"] = "the folder {folder} is not writable",
    ["target_folder"] = "the target is a folder",
    ["target_special"] = "the target is a socket or block device",
    ["target_locked"] = "the target file is not writable",
    ["target_unexamined"] = "the target cannot be examined ({cause})",
    ["target_changed"] = "the target changed",
    ["link_unreadable"] = "the symbolic link cannot be read ({cause})",
    ["link_loop"] = "a loop of symbolic links",
    ["no_temporary"] = "no temporary folder can be made in {folder} ({cause})",
    ["path_too_long"] = "the path is too long for a temporary beside it",
    ["not_written"] = "the file cannot be written ({cause})",
    ["not_placed"] = "the file cannot be put in place ({cause})",
    ["result_appeared"] = "{out} appeared meanwhile; it is left as it is",
    ["result_not_renamed"] = "the result cannot be renamed to {out} ({cause})",
    ["bands_refused"] = "the .{extension} format cannot hold a {count}-band {kind} image{hint}",
    ["exr_bands"] = "the .exr format cannot hold a {count}-band {kind} image (VIGRA writes EXR of four bands only)",
    ["no_such_file"] = "no such file",
    ["not_regular"] = "not a regular file",
    ["not_readable"] = "the file is not readable",
    ["unreadable"] = "not an image in a format read, or refused as malformed (truncated or inconsistent header or data)",
    ["file_resized"] = "the file is now {width} x {height}, not the {expected_width} x {expected_height} its header gave",
    ["no_longer_gray"] = "the file is no longer gray",
    ["no_longer_rgb"] = "the file is no longer three-band colour",
    ["colour_bands"] = "the file has {bands} bands; colour files must have exactly 3 (RGBA is not read)",
    ["disappeared"] = "the file disappeared",
    ["fails_to_decode"] = "the file is refused as malformed or fails to decode",
    ["tables_out_of_memory"] = "out of memory for the interpolation tables",
    ["angle_finite"] = "angle must be finite, got {value}",
    ["renamed_reflection"] = "reflect mode {old} is now named {new} (it turns the image {turns})",
    ["choice"] = "{what} must be one of {names}, got {value}",
    ["spline_order"] = "order must be a spline order 0, 1, 2, 3 or 4 or one of {names}, got {value}",
    ["not_finite_8bit"] = "NaN or infinite samples cannot be stored in an 8-bit .{extension} file",
    ["not_a_number"] = "{name} must be a real number, not {kind} ({value})",
    ["not_an_int"] = "{name} must be an int, not {kind} ({value})",
  },
  ENTRY_POINTS = {
    ["foo"] = {
      ["family"] = "files",
      ["parameters"] = { { "values", "kernel", "values" }, { "count", "int", "count" } },
    },
    ["main"] = {
      ["family"] = "files",
      ["parameters"] = {  },
    },
    ["get_width_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "path", "path", "path" } },
      ["function"] = "image_info",
    },
    ["get_height_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "path", "path", "path" } },
      ["function"] = "image_info",
    },
    ["get_numbands_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "path", "path", "path" } },
      ["function"] = "image_info",
    },
    ["imgop_importgrayimage_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "path", "path", "path" } },
      ["function"] = "read_image",
    },
    ["imgop_importrgbimage_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "red", "image", "red" }, { "green", "image", "green" }, { "blue", "image", "blue" }, { "width", "int", "width" }, { "height", "int", "height" }, { "path", "path", "path" } },
      ["function"] = "read_image",
    },
    ["imgop_exportgrayimage_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "src", "image", "src" }, { "width", "int", "width" }, { "height", "int", "height" }, { "path", "path", "path" } },
      ["function"] = "write_image",
    },
    ["imgop_exportrgbimage_c"] = {
      ["family"] = "files",
      ["parameters"] = { { "red", "image", "red" }, { "green", "image", "green" }, { "blue", "image", "blue" }, { "width", "int", "width" }, { "height", "int", "height" }, { "path", "path", "path" } },
      ["function"] = "write_image",
    },
    ["imgop_convolveimage_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "kernel", "kernel", "kernel" }, { "width", "int", "width" }, { "height", "int", "height" }, { "kernel_width", "int", "kernel_width" }, { "kernel_height", "int", "kernel_height" } },
      ["function"] = "convolve",
      ["checks"] = { { "odd_sides", "kernel_width", "kernel_height" }, { "sides_fit", "kernel_width", "kernel_height" } },
    },
    ["imgop_separableconvolveimage_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "kernel_x", "kernel", "kernel_x" }, { "kernel_y", "kernel", "kernel_y" }, { "width", "int", "width" }, { "height", "int", "height" }, { "kernel_x_length", "int", "kernel_x_length" }, { "kernel_y_length", "int", "kernel_y_length" } },
      ["function"] = "separable_convolve",
      ["checks"] = { { "odd_lengths", "kernel_x_length", "kernel_y_length" }, { "length_fit", "kernel_x", "kernel_x_length", "width" }, { "length_fit", "kernel_y", "kernel_y_length", "height" } },
    },
    ["imgop_gaussiansmoothing_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "gaussian_smoothing",
      ["checks"] = { { "scale_or_zero", "scale" }, { "pixels", "width", "height" }, { "gaussian_fit", "scale", 0 } },
    },
    ["imgop_gaussiangradient_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest_x", "image", "dest_x" }, { "dest_y", "image", "dest_y" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "gaussian_gradient",
      ["checks"] = { { "scale", "scale" }, { "pixels", "width", "height" }, { "gaussian_fit", "scale", 1 }, { "derivative_scale", "scale" } },
    },
    ["imgop_gaussiangradientmagnitude_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "gaussian_gradient_magnitude",
      ["checks"] = { { "scale", "scale" }, { "pixels", "width", "height" }, { "gaussian_fit", "scale", 1 }, { "derivative_scale", "scale" } },
    },
    ["imgop_laplacianofgaussian_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "laplacian_of_gaussian",
      ["checks"] = { { "scale", "scale" }, { "pixels", "width", "height" }, { "gaussian_fit", "scale", 2 } },
    },
    ["imgop_hessianmatrixofgaussian_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest_xx", "image", "dest_xx" }, { "dest_xy", "image", "dest_xy" }, { "dest_yy", "image", "dest_yy" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "hessian_matrix_of_gaussian",
      ["checks"] = { { "scale", "scale" }, { "pixels", "width", "height" }, { "gaussian_fit", "scale", 2 }, { "derivative_scale", "scale" } },
    },
    ["imgop_simplesharpening_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "sharpening_factor", "float", "factor" } },
      ["function"] = "simple_sharpening",
      ["checks"] = { { "factor", "sharpening_factor" }, { "size", 3 } },
    },
    ["imgop_gaussiansharpening_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "sharpening_factor", "float", "factor" }, { "scale", "float", "scale" } },
      ["function"] = "gaussian_sharpening",
      ["checks"] = { { "factor", "sharpening_factor" }, { "scale_or_zero", "scale" }, { "gaussian_fit", "scale", 0 } },
    },
    ["imgop_nonlineardiffusion_c"] = {
      ["family"] = "filtering",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "edge_threshold", "float", "edge_threshold" }, { "scale", "float", "scale" } },
      ["function"] = "nonlinear_diffusion",
      ["checks"] = { { "diffusion_threshold", "edge_threshold" }, { "scale", "scale" }, { "diffusion_steps", "scale" }, { "size", 2 } },
    },
    ["imgop_structuretensor_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "src", "image", "src" }, { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "width", "int", "width" }, { "height", "int", "height" }, { "inner_scale", "float", "inner_scale" }, { "outer_scale", "float", "outer_scale" } },
      ["function"] = "structure_tensor",
      ["checks"] = { { "scale", "inner_scale" }, { "scale_or_zero", "outer_scale" }, { "gaussian_fit", "inner_scale", 1, "gradient kernel" }, { "gaussian_fit", "outer_scale", 0, "smoothing kernel" }, { "derivative_scale", "inner_scale" } },
    },
    ["imgop_boundarytensor_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "src", "image", "src" }, { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "boundary_tensor",
      ["checks"] = { { "scale", "scale" }, { "polar_fit", "scale", "polar filter" }, { "tensor_overflow", "scale too small or values too large", { "src", "width", "height" } } },
    },
    ["imgop_boundarytensor1_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "src", "image", "src" }, { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" } },
      ["function"] = "boundary_tensor1",
      ["checks"] = { { "scale", "scale" }, { "polar_fit", "scale", "polar filter" }, { "tensor_overflow", "scale too small or values too large", { "src", "width", "height" } } },
    },
    ["imgop_gradientenergytensor_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "src", "image", "src" }, { "derivative_kernel", "kernel", "derivative_kernel" }, { "smoothing_kernel", "kernel", "smoothing_kernel" }, { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "width", "int", "width" }, { "height", "int", "height" }, { "derivative_size", "int", "derivative_size" }, { "smoothing_size", "int", "smoothing_size" } },
      ["function"] = "gradient_energy_tensor",
      ["checks"] = { { "padded_fit", "derivative_size", "derivative kernel" }, { "padded_fit", "smoothing_size", "smoothing kernel" }, { "tensor_overflow", "taps or values too large", { "src", "width", "height" }, { "derivative_kernel", "derivative_size" }, { "smoothing_kernel", "smoothing_size" } } },
    },
    ["imgop_tensoreigenrepresentation_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "large_eigenvalue", "image", "large_eigenvalue" }, { "small_eigenvalue", "image", "small_eigenvalue" }, { "orientation", "image", "orientation" }, { "width", "int", "width" }, { "height", "int", "height" } },
      ["function"] = "tensor_eigen_representation",
    },
    ["imgop_tensortrace_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "trace", "image", "trace" }, { "width", "int", "width" }, { "height", "int", "height" } },
      ["function"] = "tensor_trace",
    },
    ["imgop_tensortoedgecorner_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "edgeness", "image", "edgeness" }, { "orientation", "image", "orientation" }, { "cornerness", "image", "cornerness" }, { "width", "int", "width" }, { "height", "int", "height" } },
      ["function"] = "tensor_to_edge_corner",
    },
    ["imgop_hourglassfilter_c"] = {
      ["family"] = "tensors",
      ["parameters"] = { { "xx", "image", "xx" }, { "xy", "image", "xy" }, { "yy", "image", "yy" }, { "out_xx", "image", "out_xx" }, { "out_xy", "image", "out_xy" }, { "out_yy", "image", "out_yy" }, { "width", "int", "width" }, { "height", "int", "height" }, { "sigma", "float", "sigma" }, { "rho", "float", "rho" } },
      ["function"] = "hourglass_filter",
      ["checks"] = { { "scale", "sigma" }, { "scale_or_zero", "rho" }, { "always", "hourglass_overflow" } },
    },
    ["imgop_resizeimage_c"] = {
      ["family"] = "geometry",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "dest_width", "int", "dest_width" }, { "dest_height", "int", "dest_height" }, { "method", "int", "order" } },
      ["function"] = "resize",
      ["checks"] = { { "resize_sides", "width", "height", "dest_width", "dest_height" }, { "resize_three", "method" }, { "resize_axis", "method", "width", "dest_width" }, { "resize_axis", "method", "height", "dest_height" }, { "pixels", "width", "height" }, { "pixels", "dest_width", "dest_height" }, { "resize_memory", "method" } },
    },
    ["imgop_rotateimage_c"] = {
      ["family"] = "geometry",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "angle", "float", "angle" }, { "spline_order", "int", "order" } },
      ["function"] = "rotate",
      ["checks"] = { { "spline_side", "spline_order" }, { "pixels", "width", "height" } },
    },
    ["imgop_affinewarpimage_c"] = {
      ["family"] = "geometry",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "matrix", "kernel", "matrix" }, { "width", "int", "width" }, { "height", "int", "height" }, { "spline_order", "int", "order" } },
      ["function"] = "affine_warp",
      ["checks"] = { { "spline_side", "spline_order" }, { "pixels", "width", "height" } },
    },
    ["imgop_reflectimage_c"] = {
      ["family"] = "geometry",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "mode", "int", "mode" } },
      ["function"] = "reflect",
    },
    ["imgop_fouriertransform_c"] = {
      ["family"] = "geometry",
      ["parameters"] = { { "src", "image", "src" }, { "real", "image", "real" }, { "imag", "image", "imag" }, { "width", "int", "width" }, { "height", "int", "height" } },
      ["function"] = "fourier_transform",
      ["checks"] = { { "always", "out_of_memory" } },
    },
    ["imgop_labelimage_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" } },
      ["function"] = "label_image",
      ["checks"] = { { "size", 1 }, { "always", "out_of_memory" } },
    },
    ["imgop_watersheds_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" } },
      ["function"] = "watersheds",
      ["checks"] = { { "size", 2 }, { "always", "out_of_memory" } },
    },
    ["imgop_regionimagetocrackedgeimage_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "edge_marker", "float", "edge_marker" } },
      ["function"] = "region_image_to_crack_edge_image",
      ["checks"] = { { "pixels", "width", "height" }, { "crack_edge_pixels", "width", "height" }, { "always", "out_of_memory" } },
    },
    ["imgop_distancetransform_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "background", "float", "background" }, { "norm", "int", "norm" } },
      ["function"] = "distance_transform",
      ["checks"] = { { "always", "out_of_memory" } },
    },
    ["imgop_discerosion_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "radius", "int", "radius" } },
      ["function"] = "disc_erosion",
      ["checks"] = { { "radius", "radius" }, { "always", "out_of_memory" } },
    },
    ["imgop_discdilation_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "radius", "int", "radius" } },
      ["function"] = "disc_dilation",
      ["checks"] = { { "radius", "radius" }, { "always", "out_of_memory" } },
    },
    ["imgop_cannyedgeimage_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" }, { "gradient_threshold", "float", "threshold" }, { "edge_marker", "float", "edge_marker" } },
      ["function"] = "canny_edge_image",
      ["checks"] = { { "scale", "scale" }, { "gaussian_fit", "scale", 1 }, { "derivative_scale", "scale" }, { "always", "gradient_not_finite" } },
    },
    ["imgop_differenceofexponentialedgeimage_c"] = {
      ["family"] = "segmentation",
      ["parameters"] = { { "src", "image", "src" }, { "dest", "image", "dest" }, { "width", "int", "width" }, { "height", "int", "height" }, { "scale", "float", "scale" }, { "gradient_threshold", "float", "threshold" }, { "edge_marker", "float", "edge_marker" } },
      ["function"] = "difference_of_exponential_edge_image",
      ["checks"] = { { "scale", "scale" }, { "scale", "gradient_threshold" }, { "exponential_scale", "scale" } },
    },
  },
}
-- rules (end)

local M = { SYSTEM_NAME = RULES.SONAME, VERSION = RULES.VERSION }
local LIMITS, STATUS = RULES.LIMITS, RULES.STATUS

-- The reason text `key` of the rule table with its {field}s filled from fields.
local function reason(key, fields)
  return (RULES.REASONS[key]:gsub("{([%w_]+)}", function(field)
    return tostring(fields[field])
  end))
end

-- ----------------------------------------------------------------- errors

local Error = {}
Error.__index = Error
Error.__tostring = function(e)
  return e.kind .. ": " .. e.message
end

local function raise(kind, message)
  error(setmetatable({ kind = kind, message = message }, Error), 2)
end
M.raise = raise

--- true when value is an error object of this module (of `kind`, when given).
function M.is_error(value, kind)
  return getmetatable(value) == Error and (kind == nil or value.kind == kind)
end

-- ----------------------------------------------------------------- loading

local lib = nil
local ENTRY_NAMES = {}
for name in CDEF:gmatch("int ([%w_]+)%(") do
  ENTRY_NAMES[#ENTRY_NAMES + 1] = name
end
M.ENTRY_NAMES = ENTRY_NAMES

local function here()
  local source = debug.getinfo(1, "S").source
  return source:match("^@(.*)/[^/]*$") or "."
end

local function exists(path)
  local file = io.open(path, "rb")
  if file then
    file:close()
  end
  return file ~= nil
end

local function open(path)
  local ok, handle = pcall(ffi.load, path)
  if not ok then
    return nil, tostring(handle)
  end
  for _, name in ipairs(ENTRY_NAMES) do
    local found = pcall(function()
      return handle[name]
    end)
    if not found then
      return nil, path .. " is not libimgop: it lacks " .. name
    end
  end
  return handle
end

--- The places searched, in order: IMGOP_LIBRARY, next to the module, the system loader.
function M.candidates()
  local found = {}
  local env = os.getenv("IMGOP_LIBRARY")
  if env and env ~= "" then
    found[#found + 1] = { "environment variable IMGOP_LIBRARY", env }
  end
  local beside = here() .. "/libimgop.so"
  if not exists(beside) and exists(here() .. "/" .. M.SYSTEM_NAME) then
    beside = here() .. "/" .. M.SYSTEM_NAME
  end
  found[#found + 1] = { "next to the package", beside }
  found[#found + 1] = { "system loader", M.SYSTEM_NAME }
  return found
end

--- Loads libimgop (from path, or searched as candidates() lists) for every later call.
function M.load(path)
  if path ~= nil then
    local handle, why = open(path)
    if not handle then
      if why:find("is not libimgop", 1, true) then
        raise("LibraryNotFoundError", why)
      end
      raise("LibraryNotFoundError", "cannot load libimgop from " .. path .. ": " .. why)
    end
    lib = handle
    return lib
  end
  local tried = {}
  local env = os.getenv("IMGOP_LIBRARY")
  if not env or env == "" then
    tried[1] = "  environment variable IMGOP_LIBRARY: not set"
  end
  for _, place in ipairs(M.candidates()) do
    local where, candidate = place[1], place[2]
    if where == "next to the package" and not exists(candidate) then
      tried[#tried + 1] = "  " .. where .. ": " .. candidate .. " (no such file)"
    else
      local handle, why = open(candidate)
      if handle then
        lib = handle
        return lib
      end
      tried[#tried + 1] = "  " .. where .. ": " .. candidate .. " (" .. why .. ")"
    end
  end
  raise(
    "LibraryNotFoundError",
    "cannot find libimgop; tried:\n"
      .. table.concat(tried, "\n")
      .. "\nset IMGOP_LIBRARY to the built libimgop.so or call imgop.load(path)"
  )
end

--- The loaded library (ffi namespace of the entry points), loading it on first use.
function M.library()
  return lib or M.load()
end

-- A TypeError naming the parameter when a scalar argument is not of the kind the header
-- declares (the ffi's own message would name only the argument's position).
local function check_scalar(kind, value, name)
  local fault = (kind == "float" and type(value) ~= "number" and "not_a_number")
    or (kind == "int" and (type(value) ~= "number" or value ~= math.floor(value)) and "not_an_int")
  if fault then
    local shown = type(value) == "string" and "'" .. value .. "'" or tostring(value)
    raise("TypeError", reason(fault, { name = name, kind = type(value), value = shown }))
  end
end

-- Calls one entry point with its scalar arguments checked against the header's kinds.
local function call(name, ...)
  local args = { ... }
  for i, parameter in ipairs(RULES.ENTRY_POINTS[name].parameters) do
    check_scalar(parameter[2], args[i], parameter[3])
  end
  return M.library()[name](...)
end

-- ------------------------------------------------------- statuses, reasons

local function check(status, operation, arguments, explain)
  if status == STATUS.OK then
    return
  end
  local why = explain and explain() or nil
  local shown = operation .. "(" .. arguments .. ")"
  if status == STATUS.INVALID or status == STATUS.SIZE_MISMATCH then
    raise("ValueError", shown .. ": " .. (why or reason("invalid", {})))
  elseif status == STATUS.FAILED or status == STATUS.REGIONS_FAILED then
    raise("ImgopError", shown .. " failed: " .. (why or reason("refused", {})))
  end
  raise("ImgopError", shown .. " " .. reason("unknown_status", { status = status }))
end

local function f32(value)
  return tonumber(ffi.new("float", value))
end

local function finite(v)
  return v == v and v ~= math.huge and v ~= -math.huge
end

local function trunc(v)
  return v >= 0 and math.floor(v) or math.ceil(v)
end

-- Numbers shown as Python shows them: 2.0, 0.5, nan, inf.
local function show(v)
  if type(v) ~= "number" then
    return tostring(v)
  elseif v ~= v then
    return "nan"
  elseif v == math.huge then
    return "inf"
  elseif v == -math.huge then
    return "-inf"
  elseif v == math.floor(v) and math.abs(v) < 1e16 then
    return string.format("%.1f", v)
  end
  return string.format("%.17g", v)
end

local function gaussian_taps(scale, order)
  local s = f32(scale)
  if order == 0 and s == 0 then
    return 1
  end
  local factor = LIMITS.GAUSSIAN_RADIUS_BASE + LIMITS.GAUSSIAN_RADIUS_PER_ORDER * order
  return 2 * math.max(1, trunc(factor * s + 0.5)) + 1
end

local function polar_taps(scale)
  return 2 * trunc(LIMITS.POLAR_RADIUS_FACTOR * f32(scale) + 0.5) + 1
end

local function scale_problem(name, value, allow_zero)
  local s = f32(value)
  if allow_zero then
    if not (finite(s) and s >= 0) then
      return reason("scale_or_zero", { name = name, value = show(value) })
    end
  elseif not (finite(s) and s > 0) then
    return reason("scale", { name = name, value = show(value) })
  end
  return nil
end

local function fit_problem(taps, height, width, what)
  if taps > width or taps > height then
    return reason("fit", { what = what or "kernel", taps = taps, width = width, height = height })
  end
  return nil
end

local function size_problem(minimum, height, width)
  if width < minimum or height < minimum then
    return reason("size", { minimum = minimum, width = width, height = height })
  end
  return nil
end

-- Gradients, the Hessian, the structure tensor's inner scale and Canny need a scale of at least
-- the smallest at which VIGRA's first-derivative Gaussian kernel has finite taps.
local function derivative_scale_problem(name, value)
  if f32(value) < LIMITS.TINY_DERIVATIVE_SCALE then
    return reason("derivative_scale", { name = name, value = show(value) })
  end
  return nil
end

local function pixels_problem(height, width)
  if width * height > LIMITS.MAX_PIXELS then
    return reason("pixels", { width = width, height = height })
  end
  return nil
end

local function factor_problem(factor)
  if not (f32(factor) >= 0) then
    return reason("factor", { value = show(factor) })
  end
  return nil
end

-- ------------------------------------------------------------------ arrays

local FLOATS = ffi.typeof("float[?]")
local DOUBLES = ffi.typeof("double[?]")

--- A new float array of n samples (zeros, or fill).
function M.floats(n, fill)
  local array = FLOATS(n)
  if fill and fill ~= 0 then
    for i = 0, n - 1 do
      array[i] = fill
    end
  end
  return array
end

local function integer(value, name)
  if type(value) ~= "number" or value ~= math.floor(value) then
    raise("TypeError", name .. " must be an integer, got " .. tostring(value))
  end
  return value
end

local function side(value, name)
  integer(value, name)
  if value < 1 or value > LIMITS.INT_MAX then
    raise("ValueError", name .. " must be at least 1 and fit an int, got " .. value)
  end
  return value
end

local FLOAT_POINTER = ffi.typeof("const float*")

-- The number of floats a cdata array holds, or nil for a pointer (size unknown).
local function float_count(array, name)
  if type(array) ~= "cdata" or not pcall(ffi.cast, FLOAT_POINTER, array) then
    raise("TypeError", name .. " must be a float array (ffi.new(\"float[?]\", n)), not " .. type(array))
  end
  if ffi.istype(FLOAT_POINTER, array) or ffi.istype("float*", array) then
    return nil
  end
  local bytes = ffi.sizeof(array)
  if bytes == nil then
    return nil
  end
  if not ffi.istype(ffi.typeof("float[$]", bytes / 4), array) and not ffi.istype(FLOATS, array) then
    raise("TypeError", name .. " must hold floats, not " .. tostring(ffi.typeof(array)))
  end
  return bytes / 4
end

local function image(array, width, height, name)
  name = name or "image"
  side(width, "width")
  side(height, "height")
  local count = float_count(array, name)
  if count and count ~= width * height then
    raise(
      "ValueError",
      string.format(
        "%s holds %d samples, a %d x %d image needs %d",
        name,
        count,
        width,
        height,
        width * height
      )
    )
  end
  return array
end

local function plane(out, n, name)
  if out == nil then
    return FLOATS(n)
  end
  local count = float_count(out, name)
  if count and count ~= n then
    raise("ValueError", string.format("%s holds %d samples, the result has %d", name, count, n))
  end
  return out
end

-- The result planes named in bands (one plane when bands is nil), out's own or fresh.
local function result(out, n, bands)
  if bands == nil then
    return plane(out, n, "out")
  end
  if out ~= nil and type(out) ~= "table" then
    raise("TypeError", "out must be a table of the bands " .. table.concat(bands, ", "))
  end
  local planes = {}
  for _, band in ipairs(bands) do
    planes[band] = plane(out and out[band], n, "out." .. band)
  end
  return planes
end

-- Whether the bytes [a, a + na) and [b, b + nb) intersect.
local function overlap(a, na, b, nb)
  local pa, pb = ffi.cast("const char*", a), ffi.cast("const char*", b)
  return pa < pb + nb and pb < pa + na
end

-- src (n floats) itself, or a copy of it when it overlaps a result plane (dest: one array or
-- a table of them, m floats each): the library reads its inputs while writing, so out may be
-- an input and the result is the same as into separate arrays.
local function apart(src, n, dest, m)
  local planes = type(dest) == "table" and dest or { dest }
  for _, p in pairs(planes) do
    if overlap(src, 4 * n, p, 4 * (m or n)) then
      local copy = FLOATS(n)
      ffi.copy(copy, src, 4 * n)
      return copy
    end
  end
  return src
end

-- The three bands of a tensor field of n pixels, each apart from the result planes.
local function field_apart(tensor, n, dest)
  return apart(tensor.xx, n, dest), apart(tensor.xy, n, dest), apart(tensor.yy, n, dest)
end

-- A path as the library reads it: C stops at a NUL byte, so one inside is refused.
local function file_path(path)
  if type(path) ~= "string" then
    raise("TypeError", "path must be a string, not " .. type(path))
  end
  if path:find("\0", 1, true) then
    raise("ValueError", "path must not contain a NUL byte, got '" .. path:gsub("%z", "\\x00") .. "'")
  end
  return path
end

local function unpack_bands(planes, bands)
  local list = {}
  for i, band in ipairs(bands) do
    list[i] = planes[band]
  end
  return unpack(list)
end

local TENSOR = { "xx", "xy", "yy" }

local function field(tensor, width, height)
  if type(tensor) ~= "table" then
    raise("TypeError", "tensor must be a table {xx=, xy=, yy=} of float arrays")
  end
  for _, band in ipairs(TENSOR) do
    image(tensor[band], width, height, "tensor." .. band)
  end
  return tensor
end

-- A double array of the taps (a Lua table of numbers or a double array) and its length.
local function kernel(taps, name)
  if type(taps) == "table" then
    local array = DOUBLES(math.max(#taps, 1))
    for i, v in ipairs(taps) do
      if type(v) ~= "number" then
        raise("TypeError", name .. " must hold numbers")
      end
      array[i - 1] = v
    end
    return array, #taps
  end
  if type(taps) == "cdata" and ffi.istype(DOUBLES, taps) then
    return taps, ffi.sizeof(taps) / 8
  end
  raise("TypeError", name .. " must be a table of numbers or a double array")
end

-- A value as Python's repr shows it in messages: strings quoted, whole numbers without a point.
local function quoted(value)
  if type(value) == "string" then
    return "'" .. value .. "'"
  elseif type(value) == "number" and value == math.floor(value) and math.abs(value) < 2 ^ 53 then
    return string.format("%d", value)
  end
  return tostring(value)
end

local function choice(list, value, what)
  for code, name in ipairs(list) do
    if name == value then
      return code
    end
  end
  local names = {}
  for i, name in ipairs(list) do
    names[i] = "'" .. name .. "'"
  end
  raise("ValueError", reason("choice", { what = what, names = table.concat(names, ", "), value = quoted(value) }))
end

local function size(width, height, what)
  return string.format("%d x %d %s", width, height, what or "image")
end

local function options(opts)
  if opts ~= nil and type(opts) ~= "table" then
    raise("TypeError", "options must be a table")
  end
  return opts or {}
end

-- ------------------------------------------------------------------- files

M.EXTENSIONS = RULES.EXTENSIONS
local FLOAT_EXTENSIONS = {}
for _, extension in ipairs(RULES.FLOAT_EXTENSIONS) do
  FLOAT_EXTENSIONS[extension] = true
end

-- Opening "path/." succeeds for a folder only; 13 (EACCES) is a folder we may not enter.
local function is_directory(path)
  local handle, _, code = io.open(path .. "/.")
  if handle then
    handle:close()
    return true
  end
  return code == 13
end

local function unreadable(path, operation)
  local file, _, code = io.open(path, "rb")
  if not file and code == 2 then
    return "FileNotFoundError", operation .. ": " .. reason("no_such_file", {}) .. ": '" .. path .. "'"
  end
  if file then
    local ok, _, read_code = file:read(0)
    file:close()
    if read_code == 21 or (ok == nil and is_directory(path)) then
      return "ImgopError", operation .. "('" .. path .. "') failed: " .. reason("not_regular", {})
    end
  elseif code == 13 then
    return "PermissionError", operation .. ": " .. reason("not_readable", {}) .. ": '" .. path .. "'"
  end
  return "ImgopError", operation .. "('" .. path .. "') failed: " .. reason("unreadable", {})
end

local function info(path, operation)
  file_path(path)
  local width, height = call("get_width_c", path), call("get_height_c", path)
  local bands = call("get_numbands_c", path)
  if width == 0 or height == 0 or bands == 0 then
    raise(unreadable(path, operation))
  end
  return { width = width, height = height, bands = bands }
end

--- Width, height and band count of an image file, from its header.
function M.image_info(path)
  return info(path, "image_info")
end

local function import(path, kind, planes, width, height, bands)
  local status
  if kind == "gray" then
    status = call("imgop_importgrayimage_c", planes[1], width, height, path)
  else
    status = call("imgop_importrgbimage_c", planes[1], planes[2], planes[3], width, height, path)
  end
  check(status, "read_image", "'" .. path .. "'", function()
    if status == STATUS.SIZE_MISMATCH then
      local now = { width = call("get_width_c", path), height = call("get_height_c", path) }
      now.expected_width, now.expected_height = width, height
      return reason("file_resized", now)
    elseif status == STATUS.INVALID then
      return reason("no_longer_" .. kind, {})
    elseif kind == "rgb" and bands ~= 3 then
      return reason("colour_bands", { bands = bands })
    elseif not io.open(path, "rb") then
      return reason("disappeared", {})
    end
    return reason("fails_to_decode", {})
  end)
end

--- Reads an image file, samples by value (8-bit files give 0..255).
-- opts.mode: nil (gray for 1 or 2 bands, colour for 3), "gray" (colour averaged) or "rgb".
-- Returns {data=, width=, height=} for gray, {red=, green=, blue=, width=, height=} for colour.
function M.read_image(path, opts)
  opts = options(opts)
  local mode = opts.mode
  if mode ~= nil and mode ~= "gray" and mode ~= "rgb" then
    raise("ValueError", "mode must be nil, 'gray' or 'rgb', got " .. tostring(mode))
  end
  local found = info(path, "read_image")
  local width, height, bands = found.width, found.height, found.bands
  local colour_file = bands >= 3
  local n = width * height
  if (mode or (colour_file and "rgb" or "gray")) == "gray" then
    local data = plane(opts.out, n, "out")
    if not colour_file then
      import(path, "gray", { data }, width, height, bands)
    else
      local r, g, b = FLOATS(n), FLOATS(n), FLOATS(n)
      import(path, "rgb", { r, g, b }, width, height, bands)
      for i = 0, n - 1 do
        data[i] = f32(f32(f32(r[i] + g[i]) + b[i]) / 3)
      end
    end
    return { data = data, width = width, height = height }
  end
  local colour = result(opts.out, n, { "red", "green", "blue" })
  if colour_file then
    import(path, "rgb", { colour.red, colour.green, colour.blue }, width, height, bands)
  else
    import(path, "gray", { colour.red }, width, height, bands)
    ffi.copy(colour.green, colour.red, n * 4)
    ffi.copy(colour.blue, colour.red, n * 4)
  end
  colour.width, colour.height = width, height
  return colour
end

-- ----------------------------------------------------------------- writing

local FORMATS = RULES.FORMATS
local U8, U16 = ffi.typeof("uint8_t[?]"), ffi.typeof("uint16_t[?]")
local COUNT_WORDS, BAND_KINDS = { "one", nil, "three" }, { "gray", nil, "colour" }

local function contains(list, value)
  for _, item in ipairs(list) do
    if item == value then
      return true
    end
  end
  return false
end

-- The sample type ("uint8", "uint16", "float32") of a band and its sample count (nil for a
-- pointer), or nil.
local function sample_type(array)
  if type(array) ~= "cdata" then
    return nil
  end
  local bytes = ffi.sizeof(array)
  if ffi.istype(U8, array) or (bytes and ffi.istype(ffi.typeof("uint8_t[$]", bytes), array)) then
    return "uint8", bytes
  elseif ffi.istype(U16, array) or (bytes and bytes % 2 == 0 and ffi.istype(ffi.typeof("uint16_t[$]", bytes / 2), array)) then
    return "uint16", bytes / 2
  elseif ffi.istype("uint8_t*", array) then
    return "uint8"
  elseif ffi.istype("uint16_t*", array) then
    return "uint16"
  end
  local ok, count = pcall(float_count, array, "image")
  return ok and "float32" or nil, count
end

-- The bands of a gray image or a colour table, of one sample type, each width x height.
local function written_bands(picture, width, height)
  local names = type(picture) == "table" and { "red", "green", "blue" } or { false }
  side(width, "width")
  side(height, "height")
  local planes, first_type = {}, nil
  for i, band in ipairs(names) do
    local plane_ = band and picture[band] or picture
    local name = band and "image." .. band or "image"
    local kind, count = sample_type(plane_)
    first_type = first_type or kind
    if not kind or kind ~= first_type then
      raise("TypeError", name .. " must be a float, uint8_t or uint16_t array, as every band")
    end
    if count and count ~= width * height then
      raise("ValueError", string.format("%s holds %d samples, a %d x %d image needs %d", name, count, width, height, width * height))
    end
    planes[i] = plane_
  end
  return planes, first_type
end

-- ---------------------------------------------------------- the one writer
--
-- Every file this module writes goes through write_whole, by the library export's target
-- table: a symbolic link is followed to its final target (the link stays a link); a missing
-- target is a new file renamed into place; a regular file is replaced by a rename when the
-- rename keeps it whole (one link, a writable folder, its owner, group and permission bits
-- given to the new file, no ACL or extended attribute), else rewritten in place once the
-- complete file exists; FIFOs and character devices get the complete file written through;
-- folders, sockets, block devices and unwritable files are refused. Lua's io cannot flush a
-- file to the disk or see links, so this is the C library's, through the ffi.

for _, declaration in ipairs({
  "int access(const char* path, int mode);",
  "long readlink(const char* path, char* buffer, unsigned long size);",
  "int open(const char* path, int flags, ...);",
  "int close(int fd);",
  "long write(int fd, const void* bytes, unsigned long count);",
  "int fsync(int fd);",
  "int ftruncate(int fd, long length);",
  "int rename(const char* from, const char* to);",
  "int unlink(const char* path);",
  "int rmdir(const char* path);",
  "char* mkdtemp(char* name);",
  "int chown(const char* path, unsigned int owner, unsigned int group);",
  "int chmod(const char* path, unsigned int mode);",
  "long llistxattr(const char* path, char* list, unsigned long size);",
  "char* strerror(int number);",
}) do
  pcall(ffi.cdef, declaration)
end
-- struct stat as the kernel lays it out (the fields used here have the same names on both)
if ffi.arch == "arm64" then
  pcall(ffi.cdef, [[struct imgop_stat {
    unsigned long dev, ino; unsigned int mode, nlink, uid, gid;
    unsigned long rdev, pad1; long size; int blksize, pad2; long blocks, times[6]; int reserved[2];
  };]])
else
  pcall(ffi.cdef, [[struct imgop_stat {
    unsigned long dev, ino, nlink; unsigned int mode, uid, gid; int pad0;
    unsigned long rdev; long size, blksize, blocks, times[6], reserved[3];
  };]])
end
pcall(ffi.cdef, "int lstat(const char* path, struct imgop_stat* status);")
pcall(ffi.cdef, "int stat(const char* path, struct imgop_stat* status);")
pcall(ffi.cdef, "int fstat(int fd, struct imgop_stat* status);")

local C = ffi.C
local O_WRONLY, O_CREAT, O_EXCL, O_NOCTTY, O_CLOEXEC = 0x1, 0x40, 0x80, 0x100, 0x80000
local O_NOFOLLOW = ffi.arch == "arm64" and 0x8000 or 0x20000
local W_OK, X_OK = 2, 1
local ENOENT, EINTR, ENOTSUP = 2, 4, 95
local S_IFMT, S_IFREG, S_IFDIR, S_IFLNK = 0xF000, 0x8000, 0x4000, 0xA000
local S_IFIFO, S_IFCHR = 0x1000, 0x2000
local MAX_LINKS, PATH_MAX = 40, 4096 -- the kernel's own limits

-- A write that failed: raised with the reason and caught by the writer's caller.
local Refusal = {}
local function refuse(text)
  error(setmetatable({ reason = text }, Refusal), 0)
end

-- The system's text for the last failed call (errno read at once).
local function cause()
  return ffi.string(C.strerror(ffi.errno()))
end

local function kind(status)
  return bit.band(status.mode, S_IFMT)
end

-- path's status (lstat; stat when follow), nil when nothing is there.
local function status_of(path, follow)
  local status = ffi.new("struct imgop_stat")
  if (follow and C.stat or C.lstat)(path, status) == 0 then
    return status
  elseif ffi.errno() == ENOENT then
    return nil
  end
  refuse(reason("target_unexamined", { cause = cause() }))
end

local function folder_of(path)
  local folder = path:match("^(.*)/[^/]*$")
  return folder == nil and "." or (folder == "" and "/" or folder)
end

local function allows(path, mode)
  return C.access(path, mode) == 0
end

-- path with its symbolic links followed as a write would (a dangling link's final name).
local function resolved(path)
  local current = path
  local buffer = ffi.new("char[?]", PATH_MAX + 1)
  for _ = 0, MAX_LINKS do
    local status = status_of(current)
    if status == nil or kind(status) ~= S_IFLNK then
      return current
    end
    local length = tonumber(C.readlink(current, buffer, PATH_MAX + 1))
    if length < 0 or length > PATH_MAX then
      refuse(reason("link_unreadable", { cause = cause() }))
    end
    local link = ffi.string(buffer, length)
    current = link:sub(1, 1) == "/" and link or folder_of(current) .. "/" .. link
  end
  refuse(reason("link_loop", {}))
end

-- Why path cannot be written by the table above (checked again when it is), or nil.
local function target_problem(path)
  local ok, problem = pcall(function()
    local final = resolved(path)
    local status = status_of(final)
    if status == nil then
      local folder = folder_of(final)
      local at = status_of(folder, true)
      if at == nil or kind(at) ~= S_IFDIR then
        return reason("no_folder", { folder = quoted(folder) })
      elseif not allows(folder, W_OK + X_OK) then
        return reason("folder_locked", { folder = quoted(folder) })
      end
      return nil
    end
    local k = kind(status)
    if k == S_IFDIR then
      return reason("target_folder", {})
    elseif k ~= S_IFREG and k ~= S_IFIFO and k ~= S_IFCHR then
      return reason("target_special", {})
    elseif k == S_IFREG and not allows(final, W_OK) then
      return reason("target_locked", {})
    end
    return nil
  end)
  if ok then
    return problem
  elseif getmetatable(problem) == Refusal then
    return problem.reason
  end
  error(problem, 0)
end

-- Writes every byte of bytes (a string) to fd; false with errno set when it cannot.
local function write_all(fd, bytes)
  local at, length = 0, #bytes
  local start = ffi.cast("const char*", bytes)
  while at < length do
    local done = tonumber(C.write(fd, start + at, length - at))
    if done < 0 and ffi.errno() ~= EINTR then
      return false
    elseif done == 0 then
      ffi.errno(5) -- EIO: a write that writes nothing
      return false
    end
    at = at + math.max(done, 0)
  end
  return true
end

-- The folder's entry of a rename made durable; best effort.
local function sync_folder(folder)
  local fd = C.open(folder, O_CLOEXEC)
  if fd >= 0 then
    C.fsync(fd)
    C.close(fd)
  end
end

-- folder, or its nearest ancestor on the same file system when a temporary's path there
-- would pass PATH_MAX (the rename works across folders).
local function short_enough(folder, suffix)
  local spare = #RULES.TEMPORARY_PREFIX + 8 + #"/image" + #suffix + 2
  local where, device = folder, status_of(folder, true).dev
  while #where + spare >= PATH_MAX and where:find("/") do
    local parent = folder_of(where)
    if status_of(parent, true).dev ~= device then
      break
    end
    where = parent
  end
  if where ~= folder and not allows(where, W_OK + X_OK) then
    refuse(reason("path_too_long", {}))
  end
  return where
end

-- Whether any extended attribute (an ACL among them) is on path, or it cannot be told.
local function attributed(path)
  local size_ = tonumber(C.llistxattr(path, nil, 0))
  return size_ > 0 or (size_ < 0 and ffi.errno() ~= ENOTSUP)
end

-- Whether renaming temporary over final keeps everything final has: then given to it.
local function renamable(old, final, temporary)
  local folder = folder_of(final)
  -- A link count of 0: a concurrent rename replaced the file just seen.
  if old.nlink > 1 or status_of(temporary).dev ~= old.dev or not allows(folder, W_OK + X_OK) then
    return false
  elseif attributed(final) or attributed(temporary) then
    return false -- rewritten in place, all kept
  end
  local made = status_of(temporary)
  if (made.uid ~= old.uid or made.gid ~= old.gid) and C.chown(temporary, old.uid, old.gid) ~= 0 then
    return false
  end
  local mode = bit.band(old.mode, 0x1FF)
  return C.chmod(temporary, mode) == 0 and bit.band(status_of(temporary).mode, 0x1FF) == mode
end

-- The complete bytes written into final: in place (regular) or through a FIFO or device.
local function copy_into(final, bytes, regular)
  local fd = C.open(final, O_WRONLY + O_NOCTTY + O_CLOEXEC + (regular and O_NOFOLLOW or 0))
  if fd < 0 then
    refuse(reason("not_placed", { cause = cause() }))
  end
  local ok, problem = pcall(function()
    if regular then
      local now = ffi.new("struct imgop_stat")
      if C.fstat(fd, now) ~= 0 or kind(now) ~= S_IFREG then
        refuse(reason("target_changed", {}))
      end
    end
    if not write_all(fd, bytes) or (regular and (C.ftruncate(fd, #bytes) ~= 0 or C.fsync(fd) ~= 0)) then
      refuse(reason("not_placed", { cause = cause() }))
    end
  end)
  C.close(fd)
  if not ok then
    error(problem, 0)
  end
end

-- The new file made whole in a private folder beside final and flushed: its folder, its path.
local function temporary_of(final, bytes)
  local suffix = final:match("(%.[^./]*)$") or ""
  local at = short_enough(folder_of(final), suffix)
  local name = ffi.new("char[?]", #at + #RULES.TEMPORARY_PREFIX + 8, at .. "/" .. RULES.TEMPORARY_PREFIX .. "XXXXXX")
  if C.mkdtemp(name) == nil then
    refuse(reason("no_temporary", { folder = quoted(folder_of(final)), cause = cause() }))
  end
  local folder = ffi.string(name)
  local temporary = folder .. "/image" .. suffix
  local fd = C.open(temporary, O_WRONLY + O_CREAT + O_EXCL + O_CLOEXEC, ffi.new("int", 438)) -- 0666
  local written = fd >= 0 and write_all(fd, bytes) and C.fsync(fd) == 0
  local problem = not written and reason("not_written", { cause = cause() })
  if fd >= 0 and C.close(fd) ~= 0 and not problem then
    problem = reason("not_written", { cause = cause() })
  end
  if problem then
    C.unlink(temporary)
    C.rmdir(folder)
    refuse(problem)
  end
  return folder, temporary
end

-- Writes bytes to path whole or not at all, by the table above; raises a Refusal on any
-- failure (the target then unchanged, except when the in-place rewrite itself fails).
local function write_whole(path, bytes)
  local problem = target_problem(path)
  if problem then
    refuse(problem)
  end
  local final = resolved(path)
  local old = status_of(final)
  if old ~= nil and kind(old) ~= S_IFREG then
    if kind(old) ~= S_IFIFO and kind(old) ~= S_IFCHR then
      refuse(target_problem(final) or reason("target_changed", {}))
    end
    return copy_into(final, bytes, false)
  elseif old ~= nil and not allows(folder_of(final), W_OK + X_OK) then
    return copy_into(final, bytes, true) -- a read-only folder: in place
  end
  local folder, temporary = temporary_of(final, bytes)
  local ok, failure = pcall(function()
    old = status_of(final)
    if old ~= nil and kind(old) ~= S_IFREG then
      refuse(target_problem(final) or reason("target_changed", {}))
    elseif old ~= nil and not allows(final, W_OK) then
      refuse(reason("target_locked", {}))
    elseif old == nil or renamable(old, final, temporary) then
      if C.rename(temporary, final) ~= 0 then
        refuse(reason("not_placed", { cause = cause() }))
      end
      return sync_folder(folder_of(final))
    end
    C.unlink(temporary) -- the bytes are whole in memory; its room goes to the copy
    copy_into(final, bytes, true)
  end)
  C.unlink(temporary)
  C.rmdir(folder)
  if not ok then
    error(failure, 0)
  end
end

-- Why the file cannot be written, found before anything is written, or nil.
local function write_problem(path, extension, planes, n, rescale)
  if not FORMATS[extension] then
    local extensions = table.concat(M.EXTENSIONS, ", ")
    return reason("unknown_extension", { extension = "'" .. extension .. "'", extensions = extensions })
  end
  local target = target_problem(path)
  if target then
    return target
  end
  local count = #planes
  local fields = { extension = extension, count = COUNT_WORDS[count], kind = BAND_KINDS[count], hint = "" }
  if extension == "exr" then
    return reason("exr_bands", fields)
  elseif not contains(FORMATS[extension].bands, count) then
    return reason("bands_refused", fields)
  end
  local eight_bit = not FORMATS[extension].floats
  if rescale then
    eight_bit = not FLOAT_EXTENSIONS[extension]
  end
  for _, p in ipairs(eight_bit and planes or {}) do
    for i = 0, n - 1 do
      if not finite(p[i]) then
        return reason("not_finite_8bit", { extension = extension })
      end
    end
  end
  return nil
end

-- value rounded to the nearest whole number, halves to even (as numpy's rint).
local function rint(value)
  local rounded = math.floor(value + 0.5)
  if rounded - value == 0.5 and rounded % 2 ~= 0 then
    rounded = rounded - 1
  end
  return rounded
end

-- The bands as the file stores them and their type: unchanged when the format holds their
-- type, else rounded and clipped to 8 bits.
local function stored_bands(planes, kind, form, n)
  if contains(form.integers, kind) or (form.floats and kind == "float32") then
    return planes, kind
  end
  local stored = {}
  for b, p in ipairs(planes) do
    local out = form.floats and FLOATS(n) or U8(n)
    for i = 0, n - 1 do
      out[i] = form.floats and p[i] or math.min(255, math.max(0, rint(p[i])))
    end
    stored[b] = out
  end
  return stored, form.floats and "float32" or "uint8"
end

-- The samples pixel by pixel, band after band within a pixel, big-endian for 16 bits.
local function interleaved(planes, kind, n)
  local depth = kind == "uint16" and 2 or 1
  local count = #planes
  local bytes = U8(n * count * depth)
  for b, p in ipairs(planes) do
    for i = 0, n - 1 do
      local at = (i * count + b - 1) * depth
      if depth == 2 then
        bytes[at], bytes[at + 1] = bit.rshift(p[i], 8), bit.band(p[i], 255)
      else
        bytes[at] = p[i]
      end
    end
  end
  return ffi.string(bytes, n * count * depth)
end

local function big_endian(...)
  local out = {}
  for i, v in ipairs({ ... }) do
    out[i] = string.char(bit.band(bit.rshift(v, 24), 255), bit.band(bit.rshift(v, 16), 255), bit.band(bit.rshift(v, 8), 255), bit.band(v, 255))
  end
  return table.concat(out)
end

local zlib = nil
local function zlib_library()
  if not zlib then
    pcall(ffi.cdef, [[
      unsigned long compressBound(unsigned long length);
      int compress2(uint8_t* dest, unsigned long* dest_length, const uint8_t* source, unsigned long length, int level);
      unsigned long crc32(unsigned long crc, const char* bytes, unsigned int length);
    ]])
    zlib = ffi.load("libz.so.1") -- the library's own PNG support links it
  end
  return zlib
end

local function png_chunk(kind, data)
  local body = kind .. data
  return big_endian(#data) .. body .. big_endian(tonumber(zlib_library().crc32(0, body, #body)))
end

-- The encoders of the formats written here; the others are the library's export.
local ENCODERS = {
  png = function(planes, kind, width, height)
    local pixels = interleaved(planes, kind, width * height)
    local row, lines = #pixels / height, {}
    for y = 0, height - 1 do
      lines[y + 1] = "\0" .. pixels:sub(y * row + 1, (y + 1) * row) -- filter type 0, the row
    end
    local raw = table.concat(lines)
    local z = zlib_library()
    local size_ = ffi.new("unsigned long[1]", z.compressBound(#raw))
    local packed = U8(size_[0])
    assert(z.compress2(packed, size_, ffi.cast("const uint8_t*", raw), #raw, 6) == 0, "zlib failed")
    local depth, colour_type = kind == "uint16" and 16 or 8, #planes == 1 and 0 or 2
    local header = big_endian(width, height) .. string.char(depth, colour_type, 0, 0, 0)
    return "\137PNG\r\n\26\n" .. png_chunk("IHDR", header) .. png_chunk("IDAT", ffi.string(packed, size_[0])) .. png_chunk("IEND", "")
  end,
  pnm = function(planes, kind, width, height)
    local magic, maximum = #planes == 1 and "P5" or "P6", kind == "uint16" and 65535 or 255
    return string.format("%s\n%d %d\n%d\n", magic, width, height, maximum) .. interleaved(planes, kind, width * height)
  end,
  -- 8-bit gray with a gray palette, or 24-bit b, g, r; rows bottom-up, each padded to 4 bytes
  BMP = function(planes, _, width, height)
    local count = #planes
    local row_bytes = math.ceil(width * count / 4) * 4
    local offset = 54 + (count == 1 and 1024 or 0)
    local bytes = U8(offset + row_bytes * height)
    local function put(at, value, length)
      for i = 0, length - 1 do
        bytes[at + i] = bit.band(bit.rshift(value, 8 * i), 255)
      end
    end
    bytes[0], bytes[1] = 66, 77 -- "BM"
    for _, field in ipairs({ { 2, offset + row_bytes * height, 4 }, { 10, offset, 4 }, { 14, 40, 4 }, { 18, width, 4 }, { 22, height, 4 }, { 26, 1, 2 }, { 28, 8 * count, 2 }, { 34, row_bytes * height, 4 } }) do
      put(field[1], field[2], field[3])
    end
    if count == 1 then
      put(46, 256, 4)
      for i = 0, 255 do
        put(54 + 4 * i, i * 0x010101, 4)
      end
    end
    local bgr = count == 1 and planes or { planes[3], planes[2], planes[1] }
    for y = 0, height - 1 do
      local row = offset + (height - 1 - y) * row_bytes
      for x = 0, width - 1 do
        for b = 1, count do
          bytes[row + x * count + b - 1] = bgr[b][y * width + x]
        end
      end
    end
    return ffi.string(bytes, offset + row_bytes * height)
  end,
  sun = function(planes, kind, width, height)
    local bgr = #planes == 1 and planes or { planes[3], planes[2], planes[1] }
    local data = interleaved(bgr, kind, width * height)
    return big_endian(0x59a66a95, width, height, 8 * #planes, #data, 1, 0, 0) .. data
  end,
}

--- Writes an image file, its format from the extension, keeping the samples' values as the
-- Python package's write_image does. picture: a float, uint8_t or uint16_t array (gray) or
-- {red=, green=, blue=} of them (colour). uint8 is written unchanged, uint16 to PNG and
-- PNM, floats to TIFF and .xv bit for bit; other samples are rounded (halves to even) and
-- clipped to 8 bits (without a warning). opts.rescale = true maps the image's smallest
-- sample to 0 and its largest to 255, the library's own export.
-- Where it differs from Python: GIF and JPEG files and TIFF files of uint8 or uint16 samples
-- are written by the library's export (GIF, JPEG: the 8-bit samples' range mapped to 0..255;
-- TIFF: the same values stored as floats); clipping is not reported. Every file goes to its
-- target by the export's target table (the one writer above), whole or not at all.
function M.write_image(path, picture, width, height, opts)
  file_path(path)
  local rescale = options(opts).rescale or false
  if type(rescale) ~= "boolean" then
    raise("TypeError", "rescale must be true or false, not " .. type(rescale))
  end
  local planes, kind = written_bands(picture, width, height)
  local n = width * height
  local extension = (path:match("%.([^./]*)$") or ""):lower()
  local arguments = "'" .. path .. "', " .. size(width, height, #planes == 3 and "colour image" or "gray image")
  local problem = write_problem(path, extension, planes, n, rescale)
  if problem then
    raise("ImgopError", "write_image(" .. arguments .. ") failed: " .. problem)
  end
  local form = FORMATS[extension]
  local stored, stored_kind = planes, kind
  if not rescale then
    stored, stored_kind = stored_bands(planes, kind, form, n)
  end
  local encoder = not rescale and ENCODERS[form.writer]
  if encoder then
    local ok, failure = pcall(write_whole, path, encoder(stored, stored_kind, width, height))
    if ok then
      return
    elseif getmetatable(failure) == Refusal then
      raise("ImgopError", "write_image(" .. arguments .. ") failed: " .. failure.reason)
    end
    error(failure, 0)
  end
  local floats = {}
  for b, p in ipairs(stored) do
    floats[b] = p
    if stored_kind ~= "float32" then
      floats[b] = FLOATS(n)
      for i = 0, n - 1 do
        floats[b][i] = p[i]
      end
    end
  end
  local status
  if #floats == 3 then
    status = call("imgop_exportrgbimage_c", floats[1], floats[2], floats[3], width, height, path)
  else
    status = call("imgop_exportgrayimage_c", floats[1], width, height, path)
  end
  check(status, "write_image", arguments, function()
    return reason("encoder_failed", {})
  end)
end

-- ------------------------------------------------------------ refusals

local function gcd(a, b)
  while b ~= 0 do
    a, b = b, a % b
  end
  return a
end

local function fits(c, taps, what)
  return fit_problem(taps, c.height, c.width, what)
end

local function ranged(key, refused)
  return function(c, p)
    if refused(c.value[p]) then
      return reason(key, { name = c.name[p], value = show(c.value[p]) })
    end
    return nil
  end
end

local function resize_axis(c, method, from_side, to_side)
  local code, order = c.value[method], quoted(c.given(method))
  local from, to = c.value[from_side], c.value[to_side]
  if code >= 2 and to == 2 * from - 1 and from < code + 1 then
    return reason("resize_doubling", { order = order, side = from })
  end
  if code >= 2 and (to - 1) * ((from - 1) / gcd(from - 1, to - 1)) > LIMITS.INT_MAX then
    return reason("resize_table", { order = order, source = from, target = to })
  end
  return nil
end

-- The tensor overflows float32: the library refuses that only for finite inputs (each
-- array holds the product of its counts).
local function tensor_overflow(c, cause, ...)
  for _, array in ipairs({ ... }) do
    local n = 1
    for i = 2, #array do
      n = n * c.value[array[i]]
    end
    for j = 0, n - 1 do
      if not finite(c.value[array[1]][j]) then
        return nil
      end
    end
  end
  return reason("tensor_overflow", { cause = cause })
end

-- The rules of the table's checks: rule -> function(call, ...parameters) -> reason or nil.
local CHECKS = {
  factor = function(c, p)
    return factor_problem(c.value[p])
  end,
  scale = function(c, p)
    return scale_problem(c.name[p], c.value[p])
  end,
  scale_or_zero = function(c, p)
    return scale_problem(c.name[p], c.value[p], true)
  end,
  derivative_scale = function(c, p)
    return derivative_scale_problem(c.name[p], c.value[p])
  end,
  exponential_scale = ranged("exponential_scale", function(v)
    return f32(v) > LIMITS.LARGEST_EXPONENTIAL_SCALE
  end),
  radius = function(c, p)
    return c.given(p) < 0 and reason("radius", { value = c.given(p) }) or nil
  end,
  pixels = function(c, w, h)
    return pixels_problem(c.value[h], c.value[w])
  end,
  crack_edge_pixels = function(c, w, h)
    return pixels_problem(2 * c.value[h] - 1, 2 * c.value[w] - 1)
  end,
  size = function(c, minimum)
    return size_problem(minimum, c.height, c.width)
  end,
  gaussian_fit = function(c, p, order, what)
    return fits(c, gaussian_taps(c.value[p], order), what)
  end,
  polar_fit = function(c, p, what)
    return fits(c, polar_taps(c.value[p]), what)
  end,
  padded_fit = function(c, p, what)
    return fits(c, 2 * math.floor(c.value[p] / 2) + 1, what)
  end,
  odd_sides = function(c, kw, kh)
    local width, height = c.value[kw], c.value[kh]
    return (width % 2 == 0 or height % 2 == 0) and reason("odd_sides", { width = width, height = height }) or nil
  end,
  sides_fit = function(c, kw, kh)
    local kernel_width, kernel_height = c.value[kw], c.value[kh]
    if kernel_width <= c.width and kernel_height <= c.height then
      return nil
    end
    local fields = { kernel_width = kernel_width, kernel_height = kernel_height, width = c.width, height = c.height }
    return reason("sides_fit", fields)
  end,
  odd_lengths = function(c, x, y)
    local nx, ny = c.value[x], c.value[y]
    return (nx % 2 == 0 or ny % 2 == 0) and reason("odd_lengths", { x = nx, y = ny }) or nil
  end,
  length_fit = function(c, kernel_, length, side_)
    if c.value[length] <= c.value[side_] then
      return nil
    end
    local fields = { name = c.name[kernel_], taps = c.value[length], width = c.width, height = c.height }
    return reason("length_fit", fields)
  end,
  spline_side = function(c, p)
    local minimum = LIMITS.SPLINE_MINIMUM_SIDE[c.value[p]]
    if c.width >= minimum and c.height >= minimum then
      return nil
    end
    return reason("spline_side", { order = c.value[p], minimum = minimum, width = c.width, height = c.height })
  end,
  resize_sides = function(c, ...)
    for _, side_ in ipairs({ ... }) do
      if c.value[side_] < LIMITS.RESIZE_MINIMUM_SIDE then
        return reason("resize_sides", {})
      end
    end
    return nil
  end,
  resize_three = function(c, method)
    if c.value[method] < 3 or (c.width ~= 2 and c.height ~= 2) then
      return nil
    end
    return reason("resize_three", { order = quoted(c.given(method)), width = c.width, height = c.height })
  end,
  resize_axis = resize_axis,
  resize_memory = function(c, method)
    return reason(c.value[method] >= 2 and "tables_out_of_memory" or "out_of_memory", {})
  end,
  diffusion_threshold = ranged("diffusion_threshold", function(v)
    local t = f32(v)
    return not (f32(t * t) > 0)
  end),
  diffusion_steps = ranged("diffusion_steps", function(v)
    return not (f32(v) ^ 2 / 2 / LIMITS.DIFFUSION_TIME_STEP < LIMITS.INT_MAX + 1)
  end),
  tensor_overflow = tensor_overflow,
  always = function(_, key)
    return reason(key, {})
  end,
}

-- Why the library refused a call of `name` with the arguments args (a list): the first of
-- the table's checks of name that refuses it, or nil. given: parameters as the caller gave
-- them where the library got another value (a mode's name for its code).
local function explain(name, args, given)
  local point = RULES.ENTRY_POINTS[name]
  local c = { value = {}, name = {} }
  for i, parameter in ipairs(point.parameters) do
    c.value[parameter[1]] = args[i]
    c.name[parameter[1]] = parameter[3]
  end
  c.width, c.height = c.value.width, c.value.height
  c.given = function(p)
    if given and given[p] ~= nil then
      return given[p]
    end
    return c.value[p]
  end
  for _, check_ in ipairs(point.checks or {}) do
    local text = CHECKS[check_[1]](c, unpack(check_, 2))
    if text then
      return text
    end
  end
  return nil
end

-- Calls `name` with the arguments args (a list); a refusal raises with the table's reason.
local function run(name, operation, arguments, args, given)
  local status = call(name, unpack(args, 1, #RULES.ENTRY_POINTS[name].parameters))
  check(status, operation, arguments, function()
    return explain(name, args, given)
  end)
  return status
end

-- --------------------------------------------------------------- filtering

local function gaussian(operation, cname, src, width, height, scale, bands, opts)
  image(src, width, height)
  local dest = result(options(opts).out, width * height, bands)
  local arguments = { apart(src, width * height, dest) }
  for i, band in ipairs(bands or {}) do
    arguments[i + 1] = dest[band]
  end
  if bands == nil then
    arguments[2] = dest
  end
  arguments[#arguments + 1] = width
  arguments[#arguments + 1] = height
  arguments[#arguments + 1] = scale
  run(cname, operation, size(width, height) .. ", scale=" .. show(scale), arguments)
  return dest
end

--- Convolution with a 2-D kernel of kernel_width x kernel_height taps (odd sides), row by row.
function M.convolve(src, width, height, taps, kernel_width, kernel_height, opts)
  image(src, width, height)
  local k, n = kernel(taps, "kernel")
  local kw, kh = integer(kernel_width, "kernel_width"), integer(kernel_height, "kernel_height")
  if kw < 0 or kh < 0 or n ~= kw * kh then
    raise("ValueError", string.format("kernel holds %d taps, not %d x %d", n, kw, kh))
  end
  local dest = plane(options(opts).out, width * height, "out")
  local source = apart(src, width * height, dest)
  local arguments = size(width, height) .. string.format(", kernel of %d x %d taps", kw, kh)
  run("imgop_convolveimage_c", "convolve", arguments, { source, dest, k, width, height, kw, kh })
  return dest
end

--- Convolves every row with kernel_x, then every column with kernel_y (odd lengths).
function M.separable_convolve(src, width, height, kernel_x, kernel_y, opts)
  image(src, width, height)
  local kx, nx = kernel(kernel_x, "kernel_x")
  local ky, ny = kernel(kernel_y, "kernel_y")
  local dest = plane(options(opts).out, width * height, "out")
  local source = apart(src, width * height, dest)
  local arguments = size(width, height)
    .. string.format(", kernel_x of %d taps, kernel_y of %d taps", nx, ny)
  local args = { source, dest, kx, ky, width, height, nx, ny }
  run("imgop_separableconvolveimage_c", "separable_convolve", arguments, args)
  return dest
end

--- Gaussian smoothing at standard deviation scale (0 copies the image).
function M.gaussian_smoothing(src, width, height, scale, opts)
  return gaussian("gaussian_smoothing", "imgop_gaussiansmoothing_c", src, width, height, scale, nil, opts)
end

--- Gaussian gradient at scale: {x=, y=}.
function M.gaussian_gradient(src, width, height, scale, opts)
  return gaussian("gaussian_gradient", "imgop_gaussiangradient_c", src, width, height, scale, { "x", "y" }, opts)
end

--- Magnitude of the Gaussian gradient.
function M.gaussian_gradient_magnitude(src, width, height, scale, opts)
  local cname = "imgop_gaussiangradientmagnitude_c"
  return gaussian("gaussian_gradient_magnitude", cname, src, width, height, scale, nil, opts)
end

--- Laplacian of Gaussian.
function M.laplacian_of_gaussian(src, width, height, scale, opts)
  local cname = "imgop_laplacianofgaussian_c"
  return gaussian("laplacian_of_gaussian", cname, src, width, height, scale, nil, opts)
end

--- Hessian matrix of Gaussian: {xx=, xy=, yy=}.
function M.hessian_matrix_of_gaussian(src, width, height, scale, opts)
  local cname = "imgop_hessianmatrixofgaussian_c"
  return gaussian("hessian_matrix_of_gaussian", cname, src, width, height, scale, TENSOR, opts)
end

--- Sharpening with the 3x3 kernel of centre 1 + 0.75 factor.
function M.simple_sharpening(src, width, height, factor, opts)
  image(src, width, height)
  local dest = plane(options(opts).out, width * height, "out")
  local source = apart(src, width * height, dest)
  local arguments = size(width, height) .. ", factor=" .. show(factor)
  run("imgop_simplesharpening_c", "simple_sharpening", arguments, { source, dest, width, height, factor })
  return dest
end

--- Unsharp masking: (1 + factor) image - factor * gaussian_smoothing(image, scale).
function M.gaussian_sharpening(src, width, height, factor, scale, opts)
  image(src, width, height)
  local dest = plane(options(opts).out, width * height, "out")
  local source = apart(src, width * height, dest)
  local arguments = size(width, height) .. ", factor=" .. show(factor) .. ", scale=" .. show(scale)
  local args = { source, dest, width, height, factor, scale }
  run("imgop_gaussiansharpening_c", "gaussian_sharpening", arguments, args)
  return dest
end

--- Edge-preserving smoothing (VIGRA's nonlinear diffusion) for a time of scale^2 / 2.
function M.nonlinear_diffusion(src, width, height, edge_threshold, scale, opts)
  image(src, width, height)
  local dest = plane(options(opts).out, width * height, "out")
  local source = apart(src, width * height, dest)
  local arguments = size(width, height)
    .. ", edge_threshold="
    .. show(edge_threshold)
    .. ", scale="
    .. show(scale)
  local args = { source, dest, width, height, edge_threshold, scale }
  run("imgop_nonlineardiffusion_c", "nonlinear_diffusion", arguments, args)
  return dest
end

-- ----------------------------------------------------------------- tensors

local function construct(operation, cname, src, width, height, opts, arguments, ...)
  image(src, width, height)
  local dest = result(options(opts).out, width * height, TENSOR)
  local args = { apart(src, width * height, dest), dest.xx, dest.xy, dest.yy, width, height, ... }
  run(cname, operation, size(width, height) .. ", " .. arguments, args)
  return dest
end

--- Structure tensor: Gaussian smoothing at outer_scale of the gradient's products.
function M.structure_tensor(src, width, height, inner_scale, outer_scale, opts)
  local arguments = "inner_scale=" .. show(inner_scale) .. ", outer_scale=" .. show(outer_scale)
  local cname = "imgop_structuretensor_c"
  return construct("structure_tensor", cname, src, width, height, opts, arguments, inner_scale, outer_scale)
end

local function boundary(operation, cname, src, width, height, scale, opts)
  return construct(operation, cname, src, width, height, opts, "scale=" .. show(scale), scale)
end

--- VIGRA's boundary tensor at scale: {xx=, xy=, yy=}.
function M.boundary_tensor(src, width, height, scale, opts)
  return boundary("boundary_tensor", "imgop_boundarytensor_c", src, width, height, scale, opts)
end

--- Boundary tensor with VIGRA's isotropic even part.
function M.boundary_tensor1(src, width, height, scale, opts)
  return boundary("boundary_tensor1", "imgop_boundarytensor1_c", src, width, height, scale, opts)
end

--- VIGRA's gradient energy tensor from a derivative and a smoothing kernel.
function M.gradient_energy_tensor(src, width, height, derivative_kernel, smoothing_kernel, opts)
  image(src, width, height)
  local d, nd = kernel(derivative_kernel, "derivative_kernel")
  local s, ns = kernel(smoothing_kernel, "smoothing_kernel")
  local dest = result(options(opts).out, width * height, TENSOR)
  local arguments = size(width, height)
    .. string.format(", derivative_kernel of %d taps, smoothing_kernel of %d taps", nd, ns)
  local args = { apart(src, width * height, dest), d, s, dest.xx, dest.xy, dest.yy, width, height, nd, ns }
  run("imgop_gradientenergytensor_c", "gradient_energy_tensor", arguments, args)
  return dest
end

-- Interpreters: the C argument order is tensor bands, output bands, width, height, parameters.
local function interpret(operation, cname, bands, tensor, width, height, opts)
  field(tensor, width, height)
  local dest = result(options(opts).out, width * height, bands)
  local xx, xy, yy = field_apart(tensor, width * height, dest)
  local args = { xx, xy, yy, dest, width, height }
  if bands ~= nil then
    local a, b, c = unpack_bands(dest, bands)
    args = { xx, xy, yy, a, b, c, width, height }
  end
  run(cname, operation, size(width, height, "tensor field"), args)
  return dest
end

--- Eigenvalues and orientation of every tensor: {large=, small=, orientation=}.
function M.tensor_eigen_representation(tensor, width, height, opts)
  local cname, bands = "imgop_tensoreigenrepresentation_c", { "large", "small", "orientation" }
  return interpret("tensor_eigen_representation", cname, bands, tensor, width, height, opts)
end

--- Trace xx + yy of every tensor.
function M.tensor_trace(tensor, width, height, opts)
  return interpret("tensor_trace", "imgop_tensortrace_c", nil, tensor, width, height, opts)
end

--- Edgeness, orientation and cornerness of every tensor.
function M.tensor_to_edge_corner(tensor, width, height, opts)
  local cname, bands = "imgop_tensortoedgecorner_c", { "edgeness", "orientation", "cornerness" }
  return interpret("tensor_to_edge_corner", cname, bands, tensor, width, height, opts)
end

--- VIGRA's hourglass filter of a tensor field: {xx=, xy=, yy=}.
function M.hourglass_filter(tensor, width, height, sigma, rho, opts)
  field(tensor, width, height)
  local dest = result(options(opts).out, width * height, TENSOR)
  local xx, xy, yy = field_apart(tensor, width * height, dest)
  local arguments = size(width, height, "tensor field") .. ", sigma=" .. show(sigma) .. ", rho=" .. show(rho)
  local args = { xx, xy, yy, dest.xx, dest.xy, dest.yy, width, height, sigma, rho }
  run("imgop_hourglassfilter_c", "hourglass_filter", arguments, args)
  return dest
end

-- ---------------------------------------------------------------- geometry

-- The names of a mode table in code order, from the code `lowest` on.
local function by_code(names, lowest)
  local list = {}
  for name, code in pairs(names) do
    list[code - lowest + 1] = name
  end
  return list
end

M.SPLINE_ORDERS = by_code(RULES.MODES.SPLINE_ORDERS, 0) -- codes 0..4
M.REFLECTIONS = by_code(RULES.MODES.REFLECTIONS, 1) -- codes 1..3
-- Earlier reflect mode names and the mode each stands for (still accepted, without a warning).
M.RENAMED_REFLECTIONS = RULES.MODES.RENAMED_REFLECTIONS
M.NORMS = by_code(RULES.MODES.NORMS, 0) -- codes 0..2
local DEFAULT_ORDER = LIMITS.DEFAULT_SPLINE_ORDER

-- The 0..4 code of a spline order given as its number or its name.
local function spline_order(value)
  for code, name in ipairs(M.SPLINE_ORDERS) do
    if name == value then
      return code - 1
    end
  end
  if type(value) ~= "string" and (type(value) ~= "number" or value ~= math.floor(value)) then
    raise("TypeError", "order must be an integer or a name, got " .. quoted(value))
  end
  if type(value) == "string" or value < 0 or value > 4 then
    local names = {}
    for i, name in ipairs(M.SPLINE_ORDERS) do
      names[i] = "'" .. name .. "'"
    end
    raise("ValueError", reason("spline_order", { names = table.concat(names, ", "), value = quoted(value) }))
  end
  return value
end

-- resize's order, read from its earlier name `method` when given so.
local function resize_order(opts)
  if opts.method == nil then
    return opts.order or DEFAULT_ORDER
  end
  if opts.order ~= nil then
    raise("TypeError", "resize() got both order and its earlier name method")
  end
  return opts.method
end

--- Resamples to dest_width x dest_height; opts.order is the spline order 0-4 or its name
-- "nearest", "linear", "quadratic", "cubic", "quartic" (default 3). The earlier option name
-- opts.method still works.
function M.resize(src, width, height, dest_width, dest_height, opts)
  opts = options(opts)
  image(src, width, height)
  local order = resize_order(opts)
  local code = spline_order(order)
  side(dest_width, "dest_width")
  side(dest_height, "dest_height")
  local dest = plane(opts.out, dest_width * dest_height, "out")
  local source = apart(src, width * height, dest, dest_width * dest_height)
  local arguments = size(width, height) .. string.format(", shape=(%d, %d), order=%s", dest_height, dest_width, quoted(order))
  local args = { source, dest, width, height, dest_width, dest_height, code }
  run("imgop_resizeimage_c", "resize", arguments, args, { method = order })
  return dest
end

-- The source (a copy when out overlaps it, taken before out is filled) and the result plane.
local function warp_output(src, opts, n)
  local background = opts.background
  if background == false and opts.out == nil then
    raise("ValueError", "background=false keeps out's pixels, so it needs out")
  end
  local dest = plane(opts.out, n, "out")
  local source = apart(src, n, dest)
  if background ~= false then
    for i = 0, n - 1 do
      dest[i] = background or 0
    end
  end
  return source, dest
end

--- Rotates about the centre by angle degrees, counter-clockwise as displayed.
-- opts.order (0-4 or its name, default 3), opts.background (default 0; false keeps out's pixels).
function M.rotate(src, width, height, angle, opts)
  opts = options(opts)
  image(src, width, height)
  local order = spline_order(opts.order or DEFAULT_ORDER)
  check_scalar("float", angle, "angle")
  if not finite(angle) then
    raise("ValueError", reason("angle_finite", { value = tostring(angle) }))
  end
  local source, dest = warp_output(src, opts, width * height)
  local arguments = size(width, height) .. ", angle=" .. show(angle) .. ", order=" .. order
  run("imgop_rotateimage_c", "rotate", arguments, { source, dest, width, height, angle, order })
  return dest
end

--- Warps by an affine matrix mapping destination (x, y, 1) to source: 9 numbers row by
-- row (the usual layout), last row 0, 0, 1.
function M.affine_warp(src, width, height, matrix, opts)
  opts = options(opts)
  image(src, width, height)
  local order = spline_order(opts.order or DEFAULT_ORDER)
  local m, n = kernel(matrix, "matrix")
  if n ~= 9 then
    raise("ValueError", "matrix must hold 9 numbers (3x3, row by row), got " .. n)
  end
  if not (m[6] == 0 and m[7] == 0 and m[8] == 1) then
    raise(
      "ValueError",
      string.format("matrix's last row must be (0, 0, 1) for an affine map, got (%s, %s, %s)", show(m[6]), show(m[7]), show(m[8]))
    )
  end
  local columns = DOUBLES(9)
  for i, from in ipairs({ 0, 3, 6, 1, 4, 7, 2, 5, 8 }) do
    columns[i - 1] = m[from]
  end
  local source, dest = warp_output(src, opts, width * height)
  local shown = {}
  for i = 0, 8 do
    shown[i + 1] = show(m[i])
  end
  local arguments = size(width, height) .. ", matrix=[" .. table.concat(shown, ", ") .. "], order=" .. order
  run("imgop_affinewarpimage_c", "affine_warp", arguments, { source, dest, columns, width, height, order })
  return dest
end

--- Mirrors: "upside-down" (the rows in reverse order), "left-right" (each row reversed) or
-- "both" (half a turn); VIGRA's horizontal, vertical and both, codes 1-3. The earlier names
-- "vertical" and "horizontal" still mean "upside-down" and "left-right".
function M.reflect(src, width, height, name, opts)
  image(src, width, height)
  local mode = M.RENAMED_REFLECTIONS[name] or name
  local code = choice(M.REFLECTIONS, mode, "mode")
  local dest = plane(options(opts).out, width * height, "out")
  local args = { apart(src, width * height, dest), dest, width, height, code }
  run("imgop_reflectimage_c", "reflect", size(width, height) .. ", mode='" .. mode .. "'", args)
  return dest
end

--- Unnormalised centred 2-D Fourier transform: {real=, imag=}.
function M.fourier_transform(src, width, height, opts)
  image(src, width, height)
  local dest = result(options(opts).out, width * height, { "real", "imag" })
  local args = { apart(src, width * height, dest), dest.real, dest.imag, width, height }
  run("imgop_fouriertransform_c", "fourier_transform", size(width, height), args)
  return dest
end

-- ------------------------------------------------------------ segmentation

local function regions(operation, cname, src, width, height, opts)
  image(src, width, height)
  local labels = plane(options(opts).out, width * height, "out")
  local args = { apart(src, width * height, labels), labels, width, height }
  local count = call(cname, unpack(args))
  if count < 0 then
    check(count, operation, size(width, height), function()
      return explain(cname, args)
    end)
  end
  return { labels = labels, count = count }
end

--- Labels 8-connected components of equal pixels: {labels=, count=}.
function M.label_image(src, width, height, opts)
  return regions("label_image", "imgop_labelimage_c", src, width, height, opts)
end

--- Watershed regions of a relief: {labels=, count=}.
function M.watersheds(src, width, height, opts)
  return regions("watersheds", "imgop_watersheds_c", src, width, height, opts)
end

--- Crack-edge image ((2 width - 1) x (2 height - 1)) of a region image; opts.edge_marker (1).
function M.region_image_to_crack_edge_image(labels, width, height, opts)
  opts = options(opts)
  image(labels, width, height, "labels")
  local marker = opts.edge_marker or 1
  local dest = plane(opts.out, (2 * width - 1) * (2 * height - 1), "out")
  local source = apart(labels, width * height, dest, (2 * width - 1) * (2 * height - 1))
  local arguments = size(width, height) .. ", edge_marker=" .. show(marker)
  local args = { source, dest, width, height, marker }
  run("imgop_regionimagetocrackedgeimage_c", "region_image_to_crack_edge_image", arguments, args)
  return dest
end

--- Distance of every background pixel to the nearest other pixel.
-- opts.background (0), opts.norm "linf", "l1" or "l2" (default).
function M.distance_transform(src, width, height, opts)
  opts = options(opts)
  image(src, width, height)
  local norm = opts.norm or "l2"
  local code = choice(M.NORMS, norm, "norm") - 1
  local background = opts.background or 0
  local dest = plane(opts.out, width * height, "out")
  local source = apart(src, width * height, dest)
  local arguments = size(width, height) .. ", background=" .. show(background) .. ", norm='" .. norm .. "'"
  run("imgop_distancetransform_c", "distance_transform", arguments, { source, dest, width, height, background, code })
  return dest
end

local function disc(operation, cname, src, width, height, radius, opts)
  image(src, width, height)
  integer(radius, "radius")
  local dest = plane(options(opts).out, width * height, "out")
  local source = apart(src, width * height, dest)
  local args = { source, dest, width, height, math.max(-1, math.min(radius, LIMITS.INT_MAX)) }
  run(cname, operation, size(width, height) .. ", radius=" .. radius, args, { radius = radius })
  return dest
end

--- Grayscale erosion over a disc of radius pixels, on values quantised to 0..255.
function M.disc_erosion(src, width, height, radius, opts)
  return disc("disc_erosion", "imgop_discerosion_c", src, width, height, radius, opts)
end

--- Grayscale dilation over a disc of radius pixels, on values quantised to 0..255.
function M.disc_dilation(src, width, height, radius, opts)
  return disc("disc_dilation", "imgop_discdilation_c", src, width, height, radius, opts)
end

local function edges(operation, cname, src, width, height, scale, threshold, opts)
  opts = options(opts)
  image(src, width, height)
  local dest = plane(opts.out, width * height, "out") -- fresh arrays are zeros
  local source = apart(src, width * height, dest)
  local arguments = size(width, height) .. ", scale=" .. show(scale) .. ", threshold=" .. show(threshold)
  run(cname, operation, arguments, { source, dest, width, height, scale, threshold, opts.edge_marker or 1 })
  return dest
end

--- Canny edge pixels stronger than threshold, set to opts.edge_marker (1; 0 elsewhere).
function M.canny_edge_image(src, width, height, scale, threshold, opts)
  return edges("canny_edge_image", "imgop_cannyedgeimage_c", src, width, height, scale, threshold, opts)
end

--- Edge pixels at zero crossings of a difference of exponential filters.
function M.difference_of_exponential_edge_image(src, width, height, scale, threshold, opts)
  local operation = "difference_of_exponential_edge_image"
  local cname = "imgop_differenceofexponentialedgeimage_c"
  return edges(operation, cname, src, width, height, scale, threshold, opts)
end

--- C entry point -> the name of its function here.
M.ENTRY_POINTS = {}
for name, point in pairs(RULES.ENTRY_POINTS) do
  M.ENTRY_POINTS[name] = point["function"]
end

return M
