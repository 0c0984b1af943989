"""Written by cmake/rules.py from include/imgop_rules.toml, include/imgop.h and CMakeLists.txt;
edit those, not this file.

The rules of libimgop every host restates: version, status codes, limits, modes,
extensions and the reasons of refusals.
"""

VERSION = "1.0.0"
SONAME = "libimgop.so.1"
STATUS = {
    "OK": 0,
    "FAILED": 1,
    "INVALID": 2,
    "SIZE_MISMATCH": 3,
    "REGIONS_FAILED": -1,
}
LIMITS = {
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
    "SPLINE_MINIMUM_SIDE": {
        0: 1,
        1: 2,
        2: 4,
        3: 4,
        4: 6,
    },
    "REGION_MINIMUM_SIDE": {
        "label_image": 1,
        "watersheds": 2,
    },
}
MODES = {
    "SPLINE_ORDERS": {
        "nearest": 0,
        "linear": 1,
        "quadratic": 2,
        "cubic": 3,
        "quartic": 4,
    },
    "REFLECTIONS": {
        "upside-down": 1,
        "left-right": 2,
        "both": 3,
    },
    "RENAMED_REFLECTIONS": {
        "vertical": "upside-down",
        "horizontal": "left-right",
    },
    "REFLECTION_TURNS": {
        "upside-down": "upside down",
        "left-right": "left to right",
    },
    "NORMS": {
        "linf": 0,
        "l1": 1,
        "l2": 2,
    },
}
EXTENSIONS = (
    "bmp",
    "exr",
    "gif",
    "hdr",
    "jpeg",
    "jpg",
    "pbm",
    "pgm",
    "png",
    "pnm",
    "ppm",
    "ras",
    "tif",
    "tiff",
    "xv",
)
FLOAT_EXTENSIONS = ("tif", "tiff", "xv")
FORMATS = {
    "png": {
        "integers": ("uint8", "uint16"),
        "floats": False,
        "bands": (1, 2, 3, 4),
        "writer": "png",
    },
    "tif": {
        "integers": ("uint8", "uint16"),
        "floats": True,
        "bands": (1, 2, 3, 4),
        "writer": "tiff",
    },
    "tiff": {
        "integers": ("uint8", "uint16"),
        "floats": True,
        "bands": (1, 2, 3, 4),
        "writer": "tiff",
    },
    "pnm": {
        "integers": ("uint8", "uint16"),
        "floats": False,
        "bands": (1, 3),
        "writer": "pnm",
    },
    "pgm": {
        "integers": ("uint8", "uint16"),
        "floats": False,
        "bands": (1, 3),
        "writer": "pnm",
    },
    "ppm": {
        "integers": ("uint8", "uint16"),
        "floats": False,
        "bands": (1, 3),
        "writer": "pnm",
    },
    "pbm": {
        "integers": ("uint8", "uint16"),
        "floats": False,
        "bands": (1, 3),
        "writer": "pnm",
    },
    "bmp": {
        "integers": ("uint8",),
        "floats": False,
        "bands": (1, 3),
        "writer": "BMP",
    },
    "gif": {
        "integers": ("uint8",),
        "floats": False,
        "bands": (1, 3),
        "writer": "GIF",
    },
    "jpg": {
        "integers": ("uint8",),
        "floats": False,
        "bands": (1, 3),
        "writer": "JPEG",
    },
    "jpeg": {
        "integers": ("uint8",),
        "floats": False,
        "bands": (1, 3),
        "writer": "JPEG",
    },
    "ras": {
        "integers": ("uint8",),
        "floats": False,
        "bands": (1, 3),
        "writer": "sun",
    },
    "xv": {
        "integers": (),
        "floats": True,
        "bands": (1, 3),
        "writer": "library",
    },
    "hdr": {
        "integers": (),
        "floats": True,
        "bands": (3,),
        "writer": "library",
    },
    "exr": {
        "integers": (),
        "floats": True,
        "bands": (),
        "writer": "library",
    },
}
REASONS = {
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
    "no_folder": "the folder {folder} does not exist",
    "not_creatable": "the file cannot be created there (permission, or a folder of that name)",
    "target_link": "the target is a symbolic link, which is never replaced",
    "target_special": "the target is not a regular file (a FIFO, device or socket)",
    "target_links": "the target has more than one hard link; replacing it would leave the others old",
    "target_locked": "the target file is not writable",
    "encoder_failed": "the encoder failed",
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
}
ENTRY_POINTS = {
    "foo": {
        "parameters": (
            ("values", "kernel", "values"),
            ("count", "int", "count"),
        ),
    },
    "main": {
        "parameters": (),
    },
    "get_width_c": {
        "parameters": (("path", "path", "path"),),
    },
    "get_height_c": {
        "parameters": (("path", "path", "path"),),
    },
    "get_numbands_c": {
        "parameters": (("path", "path", "path"),),
    },
    "imgop_importgrayimage_c": {
        "parameters": (
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("path", "path", "path"),
        ),
    },
    "imgop_importrgbimage_c": {
        "parameters": (
            ("red", "image", "red"),
            ("green", "image", "green"),
            ("blue", "image", "blue"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("path", "path", "path"),
        ),
    },
    "imgop_exportgrayimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("path", "path", "path"),
        ),
    },
    "imgop_exportrgbimage_c": {
        "parameters": (
            ("red", "image", "red"),
            ("green", "image", "green"),
            ("blue", "image", "blue"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("path", "path", "path"),
        ),
    },
    "imgop_convolveimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("kernel", "kernel", "kernel"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("kernel_width", "int", "kernel_width"),
            ("kernel_height", "int", "kernel_height"),
        ),
    },
    "imgop_separableconvolveimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("kernel_x", "kernel", "kernel_x"),
            ("kernel_y", "kernel", "kernel_y"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("kernel_x_length", "int", "kernel_x_length"),
            ("kernel_y_length", "int", "kernel_y_length"),
        ),
    },
    "imgop_gaussiansmoothing_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_gaussiangradient_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest_x", "image", "dest_x"),
            ("dest_y", "image", "dest_y"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_gaussiangradientmagnitude_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_laplacianofgaussian_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_hessianmatrixofgaussian_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest_xx", "image", "dest_xx"),
            ("dest_xy", "image", "dest_xy"),
            ("dest_yy", "image", "dest_yy"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_simplesharpening_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("sharpening_factor", "float", "factor"),
        ),
    },
    "imgop_gaussiansharpening_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("sharpening_factor", "float", "factor"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_nonlineardiffusion_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("edge_threshold", "float", "edge_threshold"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_structuretensor_c": {
        "parameters": (
            ("src", "image", "src"),
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("inner_scale", "float", "inner_scale"),
            ("outer_scale", "float", "outer_scale"),
        ),
    },
    "imgop_boundarytensor_c": {
        "parameters": (
            ("src", "image", "src"),
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_boundarytensor1_c": {
        "parameters": (
            ("src", "image", "src"),
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
        ),
    },
    "imgop_gradientenergytensor_c": {
        "parameters": (
            ("src", "image", "src"),
            ("derivative_kernel", "kernel", "derivative_kernel"),
            ("smoothing_kernel", "kernel", "smoothing_kernel"),
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("derivative_size", "int", "derivative_size"),
            ("smoothing_size", "int", "smoothing_size"),
        ),
    },
    "imgop_tensoreigenrepresentation_c": {
        "parameters": (
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("large_eigenvalue", "image", "large_eigenvalue"),
            ("small_eigenvalue", "image", "small_eigenvalue"),
            ("orientation", "image", "orientation"),
            ("width", "int", "width"),
            ("height", "int", "height"),
        ),
    },
    "imgop_tensortrace_c": {
        "parameters": (
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("trace", "image", "trace"),
            ("width", "int", "width"),
            ("height", "int", "height"),
        ),
    },
    "imgop_tensortoedgecorner_c": {
        "parameters": (
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("edgeness", "image", "edgeness"),
            ("orientation", "image", "orientation"),
            ("cornerness", "image", "cornerness"),
            ("width", "int", "width"),
            ("height", "int", "height"),
        ),
    },
    "imgop_hourglassfilter_c": {
        "parameters": (
            ("xx", "image", "xx"),
            ("xy", "image", "xy"),
            ("yy", "image", "yy"),
            ("out_xx", "image", "out_xx"),
            ("out_xy", "image", "out_xy"),
            ("out_yy", "image", "out_yy"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("sigma", "float", "sigma"),
            ("rho", "float", "rho"),
        ),
    },
    "imgop_resizeimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("dest_width", "int", "dest_width"),
            ("dest_height", "int", "dest_height"),
            ("method", "int", "order"),
        ),
    },
    "imgop_rotateimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("angle", "float", "angle"),
            ("spline_order", "int", "order"),
        ),
    },
    "imgop_affinewarpimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("matrix", "kernel", "matrix"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("spline_order", "int", "order"),
        ),
    },
    "imgop_reflectimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("mode", "int", "mode"),
        ),
    },
    "imgop_fouriertransform_c": {
        "parameters": (
            ("src", "image", "src"),
            ("real", "image", "real"),
            ("imag", "image", "imag"),
            ("width", "int", "width"),
            ("height", "int", "height"),
        ),
    },
    "imgop_labelimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
        ),
    },
    "imgop_watersheds_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
        ),
    },
    "imgop_regionimagetocrackedgeimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("edge_marker", "float", "edge_marker"),
        ),
    },
    "imgop_distancetransform_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("background", "float", "background"),
            ("norm", "int", "norm"),
        ),
    },
    "imgop_discerosion_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("radius", "int", "radius"),
        ),
    },
    "imgop_discdilation_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("radius", "int", "radius"),
        ),
    },
    "imgop_cannyedgeimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
            ("gradient_threshold", "float", "threshold"),
            ("edge_marker", "float", "edge_marker"),
        ),
    },
    "imgop_differenceofexponentialedgeimage_c": {
        "parameters": (
            ("src", "image", "src"),
            ("dest", "image", "dest"),
            ("width", "int", "width"),
            ("height", "int", "height"),
            ("scale", "float", "scale"),
            ("gradient_threshold", "float", "threshold"),
            ("edge_marker", "float", "edge_marker"),
        ),
    },
}


def reason(key, **fields):
    """The reason text `key` with its {field}s filled from fields."""
    return REASONS[key].format(**fields)
