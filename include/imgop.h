/*
 * imgop.h - the C interface of libimgop, image processing on host buffers.
 *
 * libimgop is loaded at run time (dlopen/LoadLibrary or a language's foreign
 * function interface) and its entry points are looked up by name. This header
 * is plain C (C99 and C++), self-contained, and the only one a host needs.
 *
 * Buffers
 *   An image buffer is a contiguous array of width*height 32-bit floats, row
 *   by row: pixel (x, y) is element y*width + x, no gap between rows. The host
 *   allocates and owns every buffer; the library reads inputs and writes
 *   outputs only during a call and keeps no pointer. Pointers and buffer sizes
 *   are not checked: pass buffers of the sizes each entry point states.
 *
 * Band groups
 *   A multi-band image is one image buffer per band, always in this order:
 *     colour:   red, green, blue
 *     gradient: x, y
 *     Hessian:  xx, xy, yy
 *     tensor:   xx, xy, yy  (a symmetric 2x2 tensor per pixel)
 *     spectrum: real, imaginary
 *
 * Argument order
 *   input buffers, output buffers (and kernel or matrix arrays), width and
 *   height, further sizes, float parameters, int mode codes, a file path last.
 *   Float scales, amounts and angles are widened exactly to double; markers,
 *   thresholds and background values are used as floats. Int codes are
 *   range-checked as unsigned, so every negative code is out of range.
 *
 * Results
 *   The imgop_ entry points return a status code (below) unless their
 *   documentation says otherwise. No exception, signal or message ever
 *   leaves the library; it prints nothing and keeps no state between calls.
 *   Checks the library makes itself (codes, kernel sizes, image sizes, a
 *   file's size and kind) come before any output is written; where a failure
 *   comes from inside VIGRA an output may hold partial results.
 *
 * Sizes
 *   Every entry point checks width and height itself: a zero or negative size
 *   never reaches VIGRA and returns the entry point's failure value, touching
 *   no buffer and no file, unless an entry point documents another answer.
 *
 * Threads
 *   Every call runs on the caller's thread and takes no lock, except
 *   imgop_fouriertransform_c (see there). Calls on distinct buffers may run
 *   concurrently.
 */
#ifndef IMGOP_H
#define IMGOP_H

#if defined(IMGOP_BUILDING) && defined(__GNUC__)
#define IMGOP_API __attribute__((visibility("default")))
#else
#define IMGOP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the imgop_ entry points. */
#define IMGOP_OK 0             /* the operation ran; every output was written */
#define IMGOP_FAILED 1         /* refused by VIGRA or the library (bad parameter or size,
                                  kernel larger than the image, unreadable file,
                                  exhausted memory) */
#define IMGOP_INVALID 2        /* invalid mode code or even kernel length, or a file of
                                  the wrong kind (not gray / not colour) */
#define IMGOP_SIZE_MISMATCH 3  /* the file's size differs from the size passed */

/* Failure value of imgop_labelimage_c and imgop_watersheds_c. */
#define IMGOP_REGIONS_FAILED (-1)

/* ---------------------------------------------------------------- frame */

/* foo: doubles values[0..count-1] in place (each becomes value + value) and
 * returns count. A count of 0 or less touches nothing and is returned as
 * given. No failure path; values must hold count doubles. */
IMGOP_API int foo(double* values, int count);

/* main: the library also exports a function named "main" that takes no
 * arguments, does nothing and returns 0. It is not a program entry point and
 * is deliberately not declared here, so that this header never clashes with
 * a host's own main; look it up by name with this type: */
typedef int (*imgop_main_fn)(void);

/* ------------------------------------------------------------ file queries
 *
 * Each query opens the file's header and returns one property, or 0 when the
 * file cannot be read: missing, not a regular file (directory, FIFO, device),
 * not an image, or refused as malformed. Nothing is cached between calls. */

/* Width of the image file in pixels, or 0. */
IMGOP_API int get_width_c(const char* path);
/* Height of the image file in pixels, or 0. */
IMGOP_API int get_height_c(const char* path);
/* Number of bands (1 gray, 3 RGB, 4 RGBA, 2 gray+alpha), or 0. */
IMGOP_API int get_numbands_c(const char* path);

/* ----------------------------------------------------------------- import
 *
 * Samples are converted to float by value, without scaling: 8-bit files give
 * 0..255, 16-bit files 0..65535, float files their exact values. The order
 * of checks: unreadable file 1; width differs 3; height differs 3; wrong
 * kind 2. Nothing is written on 1 (before decoding), 2 or 3. */

/* Reads band 0 of a grayscale file into dest (width*height floats).
 * Returns 0; 1 unreadable or failed to decode (dest may hold the rows decoded
 * before the failure); 2 not grayscale; 3 size mismatch. */
IMGOP_API int imgop_importgrayimage_c(float* dest, int width, int height, const char* path);

/* Reads a three-band colour file into red, green, blue (width*height floats
 * each). Returns 0; 1 unreadable, failed to decode or not exactly three bands
 * (buffers untouched: they are written only after the whole file decoded);
 * 2 not colour; 3 size mismatch. */
IMGOP_API int imgop_importrgbimage_c(float* red, float* green, float* blue,
                                     int width, int height, const char* path);

/* ----------------------------------------------------------------- export
 *
 * The format is chosen from the extension (bmp exr gif hdr jpeg jpg pbm pgm
 * png pnm ppm ras tif tiff xv, any case). TIFF and VIFF (.xv) store floats
 * bit for bit. Every other format stores 8 bits: the image is mapped linearly
 * so that its smallest sample becomes 0 and its largest 255 (rounded, halves
 * up); a colour image uses one mapping for all three bands. A constant image
 * is written as all 0. Buffers are only read.
 *
 * Returns 0 when the file was written; 1 otherwise: unknown extension, file
 * not writable, encoder error, width or height below 1 (no file is created),
 * a NaN or infinite sample for a format that cannot store floats (no file is
 * created), or a colour image for a format without three bands. */

/* Writes src (width*height floats) as a single-band image file. */
IMGOP_API int imgop_exportgrayimage_c(const float* src, int width, int height, const char* path);

/* Writes red, green, blue (width*height floats each) as a colour image file. */
IMGOP_API int imgop_exportrgbimage_c(const float* red, const float* green, const float* blue,
                                     int width, int height, const char* path);

/* --- filtering (begin) --- */
/* --- filtering (end) --- */

/* --- tensors (begin) --- */
/* --- tensors (end) --- */

/* --- geometry (begin) --- */
/* -------------------------------------------------------------- geometry
 *
 * Interpolation codes (resize method, spline order): 0 nearest neighbour,
 * 1 linear, 2, 3, 4 the B-spline of that order. Any other code returns 2
 * before anything is read or written. Single-band images only. */

/* Resamples src (width*height floats) to dest (dest_width*dest_height floats),
 * each axis by its own factor; corner pixels map onto corner pixels. Methods:
 * 0 vigra::resizeImageNoInterpolation, 1 resizeImageLinearInterpolation,
 * 2-4 resizeImageSplineInterpolation with the B-spline of that order;
 * methods 1-4 smooth an axis before shrinking it. Returns 0; 2 invalid
 * method; 1, with dest untouched, when:
 *   - a side of src or dest is below 2 (zero and negative included);
 *   - methods 2-4: an axis is exactly doubled (target side 2n - 1) from a
 *     side n < method + 1 (VIGRA's doubling path reads outside src there);
 *   - methods 3, 4: a side of src is 2 (VIGRA refuses it);
 *   - methods 2-4: an axis with (to - 1) * (from - 1) / gcd(from - 1, to - 1)
 *     above 2^31 - 1, e.g. 65537 -> 65536 columns (VIGRA's int index
 *     arithmetic wraps and plain VIGRA returns a wrong picture as success);
 *   - memory runs out.
 * Cost of methods 2-4: per axis VIGRA builds a table of
 * (from - 1) * (to - 1) / gcd(from - 1, to - 1)^2 kernels, about 100 bytes and
 * 0.09 us each. Measured (cubic, -O3, one axis, peak memory of the process):
 *     1000 ->  999: 0.1 GB, 0.1 s      1000 -> 2000: 0.2 GB, 0.2 s
 *     2000 -> 1999: 0.4 GB, 0.3 s      2000 -> 4000: 0.8 GB, 0.7 s
 *     4000 -> 3999: 1.6 GB, 1.4 s      4000 -> 1000: 0.06 GB, 0.05 s
 *     1000 -> 1999, 4001 -> 2001 (ratios 2 and 1/2 between the corner
 *     pixels): a few kernels, about 1 ms
 *    20000 -> 40000: a table of about 80 GB; 1 when the allocation is refused
 * It starts to hurt from about 1000 pixels on a side when gcd(from - 1,
 * to - 1) is small, near-equal sizes and "n -> 2n" included. Where memory
 * matters choose sides with a large gcd(from - 1, to - 1) (n -> 2n - 1 doubles
 * for free), or use methods 0 and 1, which build no tables. */
IMGOP_API int imgop_resizeimage_c(const float* src, float* dest, int width, int height,
                                  int dest_width, int dest_height, int method);

/* Rotation and warping write dest (width*height floats, the size of src) only
 * where the source position falls inside src (0 <= x <= width - 1,
 * 0 <= y <= height - 1); every other pixel keeps its previous value, so
 * pre-fill dest with the background. The spline view copies src first, so
 * dest may be src (pixels mapping outside then keep the input's values).
 * Both return 0; 2 invalid spline_order; 1 with dest untouched when a side is
 * below the smallest the order handles (VIGRA's spline views read outside
 * the image below these sides): order 0: 1, order 1: 2, orders 2 and 3: 4,
 * order 4: 6 (zero and negative sizes included); 1 when memory runs out. */

/* Rotates src about its centre ((width - 1)/2, (height - 1)/2) by angle
 * degrees, counter-clockwise as displayed with row 0 on top: destination
 * (x, y) takes the spline's value at
 * (cx + (x - cx) cos a - (y - cy) sin a, cy + (x - cx) sin a + (y - cy) cos a).
 * Angle 0 with orders 0 and 1 reproduces src exactly. Pass a finite angle of
 * at most about 3.8e11 degrees in magnitude: VIGRA's exact sine converts
 * angle / 180 to int, which is undefined beyond that, for NaN and infinity. */
IMGOP_API int imgop_rotateimage_c(const float* src, float* dest, int width, int height,
                                  float angle, int spline_order);

/* Warps src by the affine matrix: 9 doubles, the 3x3 matrix COLUMN BY COLUMN
 * (element (row r, column c) is matrix[r + 3c]), mapping destination to
 * source: destination (x, y) takes the spline's value at
 * (m[0] x + m[3] y + m[6], m[1] x + m[4] y + m[7]). A translation by (tx, ty)
 * is {1, 0, 0, 0, 1, 0, tx, ty, 1}; the identity reproduces src exactly for
 * orders 0 and 1. Returns 1, dest untouched, unless m[2] == 0, m[5] == 0 and
 * m[8] == 1 exactly (so the translation written row by row, or a NaN there,
 * is refused). Note width and height follow the matrix here. */
IMGOP_API int imgop_affinewarpimage_c(const float* src, float* dest, const double* matrix,
                                      int width, int height, int spline_order);

/* Mirrors src into dest (width*height floats each; they must not overlap).
 * mode 1: upside down, dest (x, y) = src (x, height - 1 - y); 2: left and
 * right swapped, src (width - 1 - x, y); 3: both (half a turn). Returns 0;
 * 2 any other mode (dest untouched); 1 width below 1 or a negative height
 * (dest untouched); 0 with nothing written for height 0 and width >= 1. */
IMGOP_API int imgop_reflectimage_c(const float* src, float* dest, int width, int height,
                                   int mode);

/* The 2-D discrete Fourier transform of src (width*height floats), unnormalised
 * forward F(u, v) = sum f(x, y) exp(-2 pi i (u x / width + v y / height)), in
 * double precision (FFTW, through vigra::fourierTransform), centred by
 * vigra::moveDCToCenter: F(u, v) is written to column (u + width/2) % width,
 * row (v + height/2) % height of real and imag (width*height floats each,
 * rounded to float), so F(0, 0) sits at (width/2, height/2). Returns 0, both
 * outputs fully written; 1 with both untouched for a width or height below 1
 * or when memory runs out (peak about 48 bytes per pixel). src may be real or
 * imag; real and imag must be distinct.
 * Threads: FFTW's planner is not thread-safe and VIGRA does not serialise it,
 * so this entry point runs its FFTW work (plan, execute, destroy) under one
 * process-wide lock: calls from several threads are safe and wait for each
 * other only during that work. It is the library's only lock; every other
 * entry point is lock-free. A host that calls FFTW itself on other threads
 * must still serialise its own planning against this library's. */
IMGOP_API int imgop_fouriertransform_c(const float* src, float* real, float* imag, int width,
                                       int height);
/* --- geometry (end) --- */

/* --- segmentation (begin) --- */
/* --- segmentation (end) --- */

#ifdef __cplusplus
}
#endif

#endif /* IMGOP_H */
