// The rules of libimgop every host restates. Written by cmake/rules.py from include/imgop_rules.toml, include/imgop.h and CMakeLists.txt; edit those, not this file.

export const VERSION = "1.0.0";
export const SONAME = "libimgop.so.1";
export const STATUS = Object.freeze({
  "OK": 0,
  "FAILED": 1,
  "INVALID": 2,
  "SIZE_MISMATCH": 3,
  "REGIONS_FAILED": -1,
});
export const LIMITS = Object.freeze({
  "INT_MAX": 2147483647,
  "MAX_PIXELS": 2147483647,
  "TINY_DERIVATIVE_SCALE": 0.026343781501054764,
  "LARGEST_EXPONENTIAL_SCALE": 186528048.0,
  "GAUSSIAN_RADIUS_BASE": 3.0,
  "GAUSSIAN_RADIUS_PER_ORDER": 0.5,
  "POLAR_RADIUS_FACTOR": 4.0,
  "RESIZE_MINIMUM_SIDE": 2,
  "DIFFUSION_MINIMUM_SIDE": 2,
  "DIFFUSION_TIME_STEP": 5.0,
  "SHARPENING_KERNEL_SIDE": 3,
  "DEFAULT_SPLINE_ORDER": 3,
  "SPLINE_MINIMUM_SIDE": Object.freeze({
    "0": 1,
    "1": 2,
    "2": 4,
    "3": 4,
    "4": 6,
  }),
  "REGION_MINIMUM_SIDE": Object.freeze({
    "label_image": 1,
    "watersheds": 2,
  }),
});
export const MODES = Object.freeze({
  "SPLINE_ORDERS": Object.freeze({
    "nearest": 0,
    "linear": 1,
    "quadratic": 2,
    "cubic": 3,
    "quartic": 4,
  }),
  "REFLECTIONS": Object.freeze({
    "upside-down": 1,
    "left-right": 2,
    "both": 3,
  }),
  "RENAMED_REFLECTIONS": Object.freeze({
    "vertical": "upside-down",
    "horizontal": "left-right",
  }),
  "REFLECTION_TURNS": Object.freeze({
    "upside-down": "upside down",
    "left-right": "left to right",
  }),
  "NORMS": Object.freeze({
    "linf": 0,
    "l1": 1,
    "l2": 2,
  }),
});
export const EXTENSIONS = Object.freeze(["bmp", "exr", "gif", "hdr", "jpeg", "jpg", "pbm", "pgm", "png", "pnm", "ppm", "ras", "tif", "tiff", "xv"]);
export const FLOAT_EXTENSIONS = Object.freeze(["tif", "tiff", "xv"]);
export const FORMATS = Object.freeze({
  "png": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": false,
    "bands": Object.freeze([1, 2, 3, 4]),
    "writer": "png",
  }),
  "tif": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": true,
    "bands": Object.freeze([1, 2, 3, 4]),
    "writer": "tiff",
  }),
  "tiff": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": true,
    "bands": Object.freeze([1, 2, 3, 4]),
    "writer": "tiff",
  }),
  "pnm": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "pnm",
  }),
  "pgm": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "pnm",
  }),
  "ppm": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "pnm",
  }),
  "pbm": Object.freeze({
    "integers": Object.freeze(["uint8", "uint16"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "pnm",
  }),
  "bmp": Object.freeze({
    "integers": Object.freeze(["uint8"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "BMP",
  }),
  "gif": Object.freeze({
    "integers": Object.freeze(["uint8"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "GIF",
  }),
  "jpg": Object.freeze({
    "integers": Object.freeze(["uint8"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "JPEG",
  }),
  "jpeg": Object.freeze({
    "integers": Object.freeze(["uint8"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "JPEG",
  }),
  "ras": Object.freeze({
    "integers": Object.freeze(["uint8"]),
    "floats": false,
    "bands": Object.freeze([1, 3]),
    "writer": "sun",
  }),
  "xv": Object.freeze({
    "integers": Object.freeze([]),
    "floats": true,
    "bands": Object.freeze([1, 3]),
    "writer": "library",
  }),
  "hdr": Object.freeze({
    "integers": Object.freeze([]),
    "floats": true,
    "bands": Object.freeze([3]),
    "writer": "library",
  }),
  "exr": Object.freeze({
    "integers": Object.freeze([]),
    "floats": true,
    "bands": Object.freeze([]),
    "writer": "library",
  }),
});
export const TEMPORARY_PREFIX = ".imgop-";
export const REASONS = Object.freeze({
  "invalid": "invalid argument",
  "out_of_memory": "out of memory",
  "refused": "refused by the library: out of memory",
  "unknown_status": "returned the unknown status {status}",
  "factor": "factor must be non-negative, got {value}",
  "scale": "{name} must be finite and positive, got {value}",
  "scale_or_zero": "{name} must be finite and non-negative, got {value}",
  "derivative_scale": "{name} {value} is below 0x1.af9dd4p-6 (about 0.02634), where the first-derivative kernel stops being finite",
  "exponential_scale": "{name} {value} is above 186528048: VIGRA's exponential filter width log(1e-5) / log(exp(-1 / scale)) would not fit an int",
  "fit": "the {what} of {taps} taps does not fit a {width} x {height} image",
  "size": "the image must be at least {minimum} x {minimum} pixels, got {width} x {height}",
  "pixels": "a {width} x {height} image has more than 2^31 - 1 pixels, the most the library's row arithmetic holds",
  "odd_sides": "kernel sides must be odd, got {width} x {height} (columns x rows)",
  "sides_fit": "the kernel of {kernel_width} x {kernel_height} taps does not fit a {width} x {height} image",
  "odd_lengths": "kernel lengths must be odd, got {x} (x) and {y} (y)",
  "length_fit": "{name} of {taps} taps does not fit a {width} x {height} image",
  "spline_side": "spline order {order} needs an image of at least {minimum} x {minimum}, got {width} x {height}",
  "resize_sides": "every side of the image and the result must be at least 2",
  "resize_three": "order {order} needs sides of at least 3, got {width} x {height}",
  "resize_doubling": "order {order} cannot double a side of {side} pixels",
  "resize_table": "order {order} cannot map {source} to {target} pixels (table too large)",
  "diffusion_threshold": "edge_threshold must be non-zero and its square representable, got {value}",
  "diffusion_steps": "scale {value} needs more diffusion steps than an int holds",
  "tensor_overflow": "the tensor overflows float32 ({cause})",
  "hourglass_overflow": "the filtered tensors overflow float32 (sigma too small or tensors too large)",
  "gradient_not_finite": "the gradient is not finite everywhere (NaN or infinite pixels, or overflow)",
  "radius": "radius must be non-negative, got {value}",
  "unknown_extension": "unknown extension {extension}; use one of {extensions}",
  "encoder_failed": "the encoder failed",
  "no_folder": "the folder {folder} does not exist",
  "folder_locked": "the folder {folder} is not writable",
  "target_folder": "the target is a folder",
  "target_special": "the target is a socket or block device",
  "target_locked": "the target file is not writable",
  "target_unexamined": "the target cannot be examined ({cause})",
  "target_changed": "the target changed",
  "link_unreadable": "the symbolic link cannot be read ({cause})",
  "link_loop": "a loop of symbolic links",
  "no_temporary": "no temporary folder can be made in {folder} ({cause})",
  "path_too_long": "the path is too long for a temporary beside it",
  "not_written": "the file cannot be written ({cause})",
  "not_placed": "the file cannot be put in place ({cause})",
  "result_appeared": "{out} appeared meanwhile; it is left as it is",
  "result_not_renamed": "the result cannot be renamed to {out} ({cause})",
  "bands_refused": "the .{extension} format cannot hold a {count}-band {kind} image{hint}",
  "exr_bands": "the .exr format cannot hold a {count}-band {kind} image (VIGRA writes EXR of four bands only)",
  "no_such_file": "no such file",
  "not_regular": "not a regular file",
  "not_readable": "the file is not readable",
  "unreadable": "not an image in a format read, or refused as malformed (truncated or inconsistent header or data)",
  "file_resized": "the file is now {width} x {height}, not the {expected_width} x {expected_height} its header gave",
  "no_longer_gray": "the file is no longer gray",
  "no_longer_rgb": "the file is no longer three-band colour",
  "colour_bands": "the file has {bands} bands; colour files must have exactly 3 (RGBA is not read)",
  "disappeared": "the file disappeared",
  "fails_to_decode": "the file is refused as malformed or fails to decode",
  "tables_out_of_memory": "out of memory for the interpolation tables",
  "angle_finite": "angle must be finite, got {value}",
  "renamed_reflection": "reflect mode {old} is now named {new} (it turns the image {turns})",
  "choice": "{what} must be one of {names}, got {value}",
  "spline_order": "order must be a spline order 0, 1, 2, 3 or 4 or one of {names}, got {value}",
  "not_finite_8bit": "NaN or infinite samples cannot be stored in an 8-bit .{extension} file",
  "not_a_number": "{name} must be a real number, not {kind} ({value})",
  "not_an_int": "{name} must be an int, not {kind} ({value})",
});
export const ENTRY_POINTS = Object.freeze({
  "foo": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["values", "kernel", "values"]), Object.freeze(["count", "int", "count"])]),
  }),
  "main": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([]),
  }),
  "get_width_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["path", "path", "path"])]),
    "function": "image_info",
  }),
  "get_height_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["path", "path", "path"])]),
    "function": "image_info",
  }),
  "get_numbands_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["path", "path", "path"])]),
    "function": "image_info",
  }),
  "imgop_importgrayimage_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["path", "path", "path"])]),
    "function": "read_image",
  }),
  "imgop_importrgbimage_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["red", "image", "red"]), Object.freeze(["green", "image", "green"]), Object.freeze(["blue", "image", "blue"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["path", "path", "path"])]),
    "function": "read_image",
  }),
  "imgop_exportgrayimage_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["path", "path", "path"])]),
    "function": "write_image",
  }),
  "imgop_exportrgbimage_c": Object.freeze({
    "family": "files",
    "parameters": Object.freeze([Object.freeze(["red", "image", "red"]), Object.freeze(["green", "image", "green"]), Object.freeze(["blue", "image", "blue"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["path", "path", "path"])]),
    "function": "write_image",
  }),
  "imgop_convolveimage_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["kernel", "kernel", "kernel"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["kernel_width", "int", "kernel_width"]), Object.freeze(["kernel_height", "int", "kernel_height"])]),
    "function": "convolve",
  }),
  "imgop_separableconvolveimage_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["kernel_x", "kernel", "kernel_x"]), Object.freeze(["kernel_y", "kernel", "kernel_y"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["kernel_x_length", "int", "kernel_x_length"]), Object.freeze(["kernel_y_length", "int", "kernel_y_length"])]),
    "function": "separable_convolve",
  }),
  "imgop_gaussiansmoothing_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "gaussian_smoothing",
  }),
  "imgop_gaussiangradient_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest_x", "image", "dest_x"]), Object.freeze(["dest_y", "image", "dest_y"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "gaussian_gradient",
  }),
  "imgop_gaussiangradientmagnitude_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "gaussian_gradient_magnitude",
  }),
  "imgop_laplacianofgaussian_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "laplacian_of_gaussian",
  }),
  "imgop_hessianmatrixofgaussian_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest_xx", "image", "dest_xx"]), Object.freeze(["dest_xy", "image", "dest_xy"]), Object.freeze(["dest_yy", "image", "dest_yy"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "hessian_matrix_of_gaussian",
  }),
  "imgop_simplesharpening_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["sharpening_factor", "float", "factor"])]),
    "function": "simple_sharpening",
  }),
  "imgop_gaussiansharpening_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["sharpening_factor", "float", "factor"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "gaussian_sharpening",
  }),
  "imgop_nonlineardiffusion_c": Object.freeze({
    "family": "filtering",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["edge_threshold", "float", "edge_threshold"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "nonlinear_diffusion",
  }),
  "imgop_structuretensor_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["inner_scale", "float", "inner_scale"]), Object.freeze(["outer_scale", "float", "outer_scale"])]),
    "function": "structure_tensor",
  }),
  "imgop_boundarytensor_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "boundary_tensor",
  }),
  "imgop_boundarytensor1_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"])]),
    "function": "boundary_tensor1",
  }),
  "imgop_gradientenergytensor_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["derivative_kernel", "kernel", "derivative_kernel"]), Object.freeze(["smoothing_kernel", "kernel", "smoothing_kernel"]), Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["derivative_size", "int", "derivative_size"]), Object.freeze(["smoothing_size", "int", "smoothing_size"])]),
    "function": "gradient_energy_tensor",
  }),
  "imgop_tensoreigenrepresentation_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["large_eigenvalue", "image", "large_eigenvalue"]), Object.freeze(["small_eigenvalue", "image", "small_eigenvalue"]), Object.freeze(["orientation", "image", "orientation"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"])]),
    "function": "tensor_eigen_representation",
  }),
  "imgop_tensortrace_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["trace", "image", "trace"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"])]),
    "function": "tensor_trace",
  }),
  "imgop_tensortoedgecorner_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["edgeness", "image", "edgeness"]), Object.freeze(["orientation", "image", "orientation"]), Object.freeze(["cornerness", "image", "cornerness"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"])]),
    "function": "tensor_to_edge_corner",
  }),
  "imgop_hourglassfilter_c": Object.freeze({
    "family": "tensors",
    "parameters": Object.freeze([Object.freeze(["xx", "image", "xx"]), Object.freeze(["xy", "image", "xy"]), Object.freeze(["yy", "image", "yy"]), Object.freeze(["out_xx", "image", "out_xx"]), Object.freeze(["out_xy", "image", "out_xy"]), Object.freeze(["out_yy", "image", "out_yy"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["sigma", "float", "sigma"]), Object.freeze(["rho", "float", "rho"])]),
    "function": "hourglass_filter",
  }),
  "imgop_resizeimage_c": Object.freeze({
    "family": "geometry",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["dest_width", "int", "dest_width"]), Object.freeze(["dest_height", "int", "dest_height"]), Object.freeze(["method", "int", "order"])]),
    "function": "resize",
  }),
  "imgop_rotateimage_c": Object.freeze({
    "family": "geometry",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["angle", "float", "angle"]), Object.freeze(["spline_order", "int", "order"])]),
    "function": "rotate",
  }),
  "imgop_affinewarpimage_c": Object.freeze({
    "family": "geometry",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["matrix", "kernel", "matrix"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["spline_order", "int", "order"])]),
    "function": "affine_warp",
  }),
  "imgop_reflectimage_c": Object.freeze({
    "family": "geometry",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["mode", "int", "mode"])]),
    "function": "reflect",
  }),
  "imgop_fouriertransform_c": Object.freeze({
    "family": "geometry",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["real", "image", "real"]), Object.freeze(["imag", "image", "imag"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"])]),
    "function": "fourier_transform",
  }),
  "imgop_labelimage_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"])]),
    "function": "label_image",
  }),
  "imgop_watersheds_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"])]),
    "function": "watersheds",
  }),
  "imgop_regionimagetocrackedgeimage_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["edge_marker", "float", "edge_marker"])]),
    "function": "region_image_to_crack_edge_image",
  }),
  "imgop_distancetransform_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["background", "float", "background"]), Object.freeze(["norm", "int", "norm"])]),
    "function": "distance_transform",
  }),
  "imgop_discerosion_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["radius", "int", "radius"])]),
    "function": "disc_erosion",
  }),
  "imgop_discdilation_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["radius", "int", "radius"])]),
    "function": "disc_dilation",
  }),
  "imgop_cannyedgeimage_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"]), Object.freeze(["gradient_threshold", "float", "threshold"]), Object.freeze(["edge_marker", "float", "edge_marker"])]),
    "function": "canny_edge_image",
  }),
  "imgop_differenceofexponentialedgeimage_c": Object.freeze({
    "family": "segmentation",
    "parameters": Object.freeze([Object.freeze(["src", "image", "src"]), Object.freeze(["dest", "image", "dest"]), Object.freeze(["width", "int", "width"]), Object.freeze(["height", "int", "height"]), Object.freeze(["scale", "float", "scale"]), Object.freeze(["gradient_threshold", "float", "threshold"]), Object.freeze(["edge_marker", "float", "edge_marker"])]),
    "function": "difference_of_exponential_edge_image",
  }),
});

/** The reason text `key` with its {field}s filled from fields. */
export function reason(key, fields = {}) {
  return REASONS[key].replace(/\{(\w+)\}/g, (_, field) => String(fields[field]));
}
