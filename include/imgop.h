/*
 * imgop.h - the C interface of libimgop, image processing on host buffers.
 *
 * libimgop is loaded at run time (dlopen/LoadLibrary or a language's foreign
 * function interface) and its entry points are looked up by name. This header
 * is plain C (C99 and C++), self-contained, and the only one a host needs.
 *
 * Entry points by family (each family has a banner below, e.g.
 * "---- filtering"; each entry point's block starts with its name and ends
 * with a "Returns:" line):
 *   basic calls         foo, main
 *   image file queries  get_width_c, get_height_c, get_numbands_c
 *   import              imgop_importgrayimage_c, imgop_importrgbimage_c
 *   export              imgop_exportgrayimage_c, imgop_exportrgbimage_c
 *   filtering           imgop_convolveimage_c, imgop_separableconvolveimage_c,
 *                       imgop_gaussiansmoothing_c, imgop_gaussiangradient_c,
 *                       imgop_gaussiangradientmagnitude_c,
 *                       imgop_laplacianofgaussian_c,
 *                       imgop_hessianmatrixofgaussian_c,
 *                       imgop_simplesharpening_c, imgop_gaussiansharpening_c,
 *                       imgop_nonlineardiffusion_c
 *   tensors             imgop_structuretensor_c, imgop_boundarytensor_c,
 *                       imgop_boundarytensor1_c, imgop_gradientenergytensor_c,
 *                       imgop_tensoreigenrepresentation_c,
 *                       imgop_tensortrace_c, imgop_tensortoedgecorner_c,
 *                       imgop_hourglassfilter_c
 *   geometry            imgop_resizeimage_c, imgop_rotateimage_c,
 *                       imgop_affinewarpimage_c, imgop_reflectimage_c,
 *                       imgop_fouriertransform_c
 *   region images       imgop_labelimage_c, imgop_watersheds_c,
 *                       imgop_regionimagetocrackedgeimage_c
 *   distance transform  imgop_distancetransform_c
 *   disc morphology     imgop_discerosion_c, imgop_discdilation_c
 *   edge detection      imgop_cannyedgeimage_c,
 *                       imgop_differenceofexponentialedgeimage_c
 * The last four families are the segmentation entry points. Version macros
 * (IMGOP_VERSION_*) follow this comment; a function-pointer type for every
 * entry point (imgop_*_fn) closes the header.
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
 *   Images of more than INT_MAX (2^31 - 1) pixels: VIGRA's iterators over
 *   host buffers step between rows by row * width in int, which overflows
 *   beyond that, so an entry point either refuses such an image with its
 *   failure value before touching a buffer ("Above INT_MAX pixels" in its
 *   block) or works at any size ("Any size").
 *   (The imports compare the sizes with the file's: a zero or negative size
 *   gives 3 for a readable file, 1 for an unreadable one.)
 *
 * Threads
 *   Every call runs on the caller's thread and takes no lock, except
 *   imgop_fouriertransform_c (see there). Calls on distinct buffers may run
 *   concurrently.
 *
 * Long-lived state
 *   Beside VIGRA's own static tables, the library keeps one datum for the
 *   life of the process: the vector instruction level its filter passes and
 *   its disc erosion and dilation use (SSE2, AVX2 or AVX-512 with F and BW,
 *   the widest the processor and the operating system report; a processor
 *   with AVX-512F but not BW runs AVX2). It is asked of the processor once,
 *   at the first call that runs those loops (the Gaussian filters, both
 *   host-kernel convolutions, the structure tensor, Canny's gradient,
 *   imgop_discerosion_c, imgop_discdilation_c), under the C++ runtime's
 *   one-time initialisation of a function-local static (safe when the first
 *   calls race), and never changes. Every level gives the same bits: the
 *   same products summed in the same order in double, never fused, and the
 *   same byte minima and maxima. The library reads no environment variable.
 */
#ifndef IMGOP_H
#define IMGOP_H

#if defined(IMGOP_BUILDING) && defined(__GNUC__)
#define IMGOP_API __attribute__((visibility("default")))
#else
#define IMGOP_API
#endif

/* Version of this header and of the library it belongs to, whose SONAME is
 * libimgop.so.IMGOP_VERSION_MAJOR: IMGOP_VERSION_MAJOR, IMGOP_VERSION_MINOR
 * and IMGOP_VERSION_PATCH (integers) and IMGOP_VERSION_STRING
 * ("MAJOR.MINOR.PATCH"). The build writes the four definitions in place of
 * the next line from the project version in CMakeLists.txt; the installed
 * imgop.h holds them. */
/* @IMGOP_VERSION_MACROS@ */

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the imgop_ entry points. */

/* the operation ran; every output was written */
#define IMGOP_OK 0
/* refused by VIGRA or the library (bad parameter or size, kernel larger than
   the image, unreadable file, exhausted memory) */
#define IMGOP_FAILED 1
/* invalid mode code or even kernel length, or a file of the wrong kind (not
   gray / not colour) */
#define IMGOP_INVALID 2
/* the file's size differs from the size passed */
#define IMGOP_SIZE_MISMATCH 3

/* Failure value of imgop_labelimage_c and imgop_watersheds_c. */
#define IMGOP_REGIONS_FAILED (-1)

/* ---------------------------------------------------------- basic calls */

/* foo: doubles values[0..count-1] in place (each becomes value + value). A
 * count of 0 or less touches nothing. No failure path; values must hold
 * count doubles.
 * Returns: count, as given (also when it is 0 or less). */
IMGOP_API int foo(double* values, int count);

/* main: the library also exports a function named "main" that takes no
 * arguments and does nothing. It is not a program entry point and is
 * deliberately not declared here, so that this header never clashes with a
 * host's own main; look it up by name with this type.
 * Returns: 0, always. */
typedef int (*imgop_main_fn)(void);

/* ------------------------------------------------------ image file queries
 *
 * Each query opens the file's header and returns one property, or 0 when the
 * file cannot be read: missing, not a regular file (directory, FIFO, device),
 * not an image, or refused as malformed. Nothing is cached between calls.
 *
 * Formats read (told by their magic bytes, not the name): BMP, GIF, PNM
 * (PBM/PGM/PPM), SUN raster, VIFF (.xv), Radiance HDR, TIFF, PNG, JPEG,
 * OpenEXR (always 4 bands: queried, but neither import accepts it).
 *
 * The queries and imports open the file once and check its header before
 * the decoder sees it; a file that fails a check is unreadable (queries 0,
 * imports 1, nothing written). Checks common to every format: width and
 * height at least 1 and at most INT_MAX; the header complete and consistent;
 * uncompressed pixel data must fit in the file; compressed data may claim at
 * most 4096 decoded bytes per stored byte (deflate stops at 1032:1); BMP,
 * GIF, PNM, SUN, VIFF and HDR images, which VIGRA's own decoders hold whole,
 * at most 2^31-1 decoded bytes. Per format:
 *  - BMP: 40 to 124-byte header, 1 plane, 1, 8 or 24 bits, uncompressed or
 *    RLE8 (8 bits); the file holds the full 2^bits colour map; an RLE8
 *    stream has its size in the header, stays inside the image and ends with
 *    the end-of-bitmap code.
 *  - GIF: 87a/89a, a colour table, the first frame inside the screen with
 *    LZW code size 2..8, its data blocks complete, and a code stream that
 *    uses only defined codes and colours and yields exactly its pixels.
 *  - PNM: header (comments included, each ending in a newline) within the
 *    first 64 KiB, maximum value at most 65535; text rasters hold enough
 *    numbers.
 *  - SUN: 8, 24 or 32 bits, uncompressed types (0, 1, 3), colour map of at
 *    most 256 entries.
 *  - VIFF: the full 1024-byte header, one image, raw data, implicit
 *    locations; byte, short, int, float or double samples; or one band of
 *    byte, short or int indices into one colour map of byte, short, int or
 *    float cells, the map (its size from the header) before the samples,
 *    read as VIGRA reads it: one band per map column, 3 for an RGB map.
 *  - HDR: header within the first 64 KiB, lines under 127 bytes without NUL,
 *    a FORMAT=32-bit_rle_rgbe line, "-Y h +X w" orientation; flat data
 *    complete, or every run-length row well formed and of the image's width.
 *  - TIFF: first directory inside the file, no duplicate size tags; 8, 16,
 *    32 bits unsigned or signed, 32 or 64 float, or 1-bit single band;
 *    interleaved samples in strips (not tiles), YCbCr only unsubsampled;
 *    strip offsets and byte counts present, one per strip, every strip
 *    inside the file and, when uncompressed, holding all its rows.
 *  - EXR: single part, not deep; every attribute inside the file and of its
 *    type's size; a data window and channel list.
 *  - PNG, JPEG: the size in the first IHDR / frame header, bounded by the
 *    compression ratio above (libjpeg otherwise allocates gigabytes for a
 *    tiny progressive file).
 * Refused because VIGRA 1.11.1 decodes them wrongly whatever the header:
 * raw PBM (P4; uninitialised pixels), text PGM/PPM above 8 bits (reads two
 * numbers per sample, then uninitialised memory), 4-bit BMP, RLE4 included
 * (wrong pixels), 1-bit SUN (crashes), tiled or separate-plane TIFF
 * (uninitialised pixels). VIGRA itself refuses run-length SUN, 16/32-bit BMP
 * and BMP with a negative (top-down) height. */

/* get_width_c: the width of the image file in pixels.
 * Any size: a file of more than INT_MAX pixels is queried like any other.
 * Returns: the width; 0 when the file cannot be read (see above). */
IMGOP_API int get_width_c(const char* path);
/* get_height_c: the height of the image file in pixels.
 * Any size: a file of more than INT_MAX pixels is queried like any other.
 * Returns: the height; 0 when the file cannot be read (see above). */
IMGOP_API int get_height_c(const char* path);
/* get_numbands_c: the number of bands of the image file.
 * Any size: a file of more than INT_MAX pixels is queried like any other.
 * Returns: the number of bands (1 gray, 3 RGB, 4 RGBA, 2 gray+alpha); 0 when
 * the file cannot be read (see above). */
IMGOP_API int get_numbands_c(const char* path);

/* ----------------------------------------------------------------- import
 *
 * Samples are converted to float by value, without scaling: 8-bit files give
 * 0..255, 16-bit files 0..65535, float files their exact values. The order
 * of checks: unreadable file 1 (including the header checks above); width
 * differs 3; height differs 3 (so a zero or negative width or height gives 3
 * for every readable file, whose sides are at least 1); wrong kind 2. Nothing is written on 1 (before
 * decoding), 2 or 3, nor on 1 from a decoding failure: PNG, JPEG and TIFF
 * are decoded whole (once) with libpng, libjpeg and libtiff before a sample
 * is delivered, the other formats into a temporary image. Corrupt pixel
 * data gives 1: every libpng, libjpeg or libtiff error, and every warning
 * about the pixel data (a truncated or corrupt JPEG, whose missing blocks
 * libjpeg would invent; a corrupt TIFF strip); warnings about metadata only
 * (an unknown TIFF tag, an ancillary PNG chunk with a bad CRC, an unknown
 * JFIF revision) do not refuse a file. Nothing is printed: the codecs'
 * messages go to handlers of each call's own handle, and libtiff's
 * process-wide handlers stay the host's. Samples and band counts are those
 * of VIGRA's importImage, except where VIGRA reads wrongly: interlaced PNG
 * (VIGRA shuffles the pixels) and palette PNG with transparency (VIGRA
 * reads RGBA rows as RGB) give the file's own RGB samples; LogLuv TIFF and
 * a palette PNG with a sample past its palette (libpng would give black)
 * are refused. The pixels come from the same open file and decoder
 * whose size and kind were checked, so a file replaced meanwhile is never
 * decoded and no row beyond height is written. Gray means one band that is
 * not alpha (gray+alpha files are read as gray), colour three (RGBA files
 * pass the kind check and then fail with 1: not exactly three bands). */

/* imgop_importgrayimage_c: reads band 0 of a grayscale file into dest
 * (width*height floats).
 * Above INT_MAX pixels: 1 after the size check, before decoding, dest
 * untouched.
 * Returns: 0 read; 1 unreadable or failed to decode (dest untouched); 2 not
 * grayscale; 3 size mismatch. */
IMGOP_API int imgop_importgrayimage_c(float* dest, int width, int height, const char* path);

/* imgop_importrgbimage_c: reads a three-band colour file into red, green,
 * blue (width*height floats each). The buffers are written only after the
 * whole file decoded.
 * Above INT_MAX pixels: 1 after the size check, before decoding, buffers
 * untouched.
 * Returns: 0 read; 1 unreadable, failed to decode or not exactly three bands
 * (buffers untouched); 2 not colour; 3 size mismatch. */
IMGOP_API int imgop_importrgbimage_c(float* red, float* green, float* blue, int width, int height,
                                     const char* path);

/* ----------------------------------------------------------------- export
 *
 * The format is chosen from the extension (bmp exr gif hdr jpeg jpg pbm pgm
 * png pnm ppm ras tif tiff xv, any case). TIFF and VIFF (.xv) store floats
 * bit for bit. HDR stores colour floats unscaled as RGBE (an 8-bit mantissa
 * per band sharing one exponent); a gray image exported to .hdr returns 1
 * and creates no file. Every other format stores 8 bits: the image is
 * mapped linearly so that its smallest sample becomes 0 and its largest
 * 255, by VIGRA in double: sample v becomes (v - min) * (255.0 / (max -
 * min)), then rounded to the nearest whole number with an exact half
 * rounded up. The factor is
 * rounded too, so a sample that would map to a half in exact arithmetic may
 * go either way: 50 in a 0..100 image gives 127 (127.49999999999999), 0 in a
 * -1..1 image 128 (exactly 127.5). A colour image uses one mapping for all
 * three bands. A constant image, whatever its magnitude, is written as all
 * 0. Buffers are only read. TIFF, JPEG and HDR bytes are those of VIGRA's
 * export (the library encodes them itself, to check every write); EXR is
 * never written (VIGRA's encoder takes neither 1 nor 3 bands).
 *
 * Writing: the whole file is first written to a temporary in a new private
 * folder (".imgop-" and six characters) and flushed to the disk (fsync);
 * only then is it put in place, by one of the paths of the table below.
 * Nothing is printed on any path, and no process-wide handler (of libtiff
 * or any other) is touched. A failed export, at any point (a full disk or
 * file-size limit at the first byte or the last, an encoder error), returns
 * 1 and leaves nothing behind: no temporary, no folder, no partial file; a
 * target that did not exist still does not, an existing target keeps its
 * contents and permissions. The one exception is a failure of the in-place
 * rewrite itself (below), which returns 1 and can leave the target changed.
 * A file-size limit (RLIMIT_FSIZE) returns 1 only when the host ignores or
 * handles SIGXFSZ; by default the kernel's SIGXFSZ ends the host process
 * (the temporary, never the target, is then partial).
 *
 * Targets. A symbolic link is followed to its final target, which the table
 * applies to; the link stays a link (a dangling link's final name is
 * created).
 *   target                          written by
 *   missing                         a new file, renamed into place
 *   regular file, rename keeps it   a new file, renamed over it
 *   regular file, rename damages it rewriting it in place
 *   FIFO, character device          writing through to it
 *   folder, socket, block device    nothing: 1, left as it is
 *   file the caller cannot write    nothing: 1, left as it is
 * A new file gets the permissions of any new file (0666 less the umask, the
 * folder's default ACL). A rename keeps a regular file whole when it has
 * one link, its folder is writable, and its owner, group, permission bits
 * (rwx of owner, group and others; set-id and sticky bits are dropped), ACL
 * and extended attributes can all be given to the new file; these are then
 * kept. Otherwise (several hard links, an owner or group the caller cannot
 * set, attributes it cannot copy, a read-only folder) the complete new file
 * is made elsewhere first (in the target's folder when it is writable, else
 * in the system's temporary folder) and then copied into the target, which
 * keeps its inode, links, owner, group, mode, ACL and attributes. A FIFO or
 * character device gets the complete file's bytes (made in the system's
 * temporary folder); a FIFO's open waits for its reader.
 * A process killed during an export can leave the private folder behind,
 * never a partial target (except during an in-place rewrite).
 *
 * Returns 0 when the file was written; 1 otherwise: unknown extension, file
 * not writable, target refused (above), encoder or write error, width or
 * height below 1 (no file is created), a NaN or infinite sample for a format
 * that cannot store floats (no file is created), or a colour image for a
 * format without three bands. */

/* imgop_exportgrayimage_c: writes src (width*height floats) as a
 * single-band image file.
 * Above INT_MAX pixels: 1, no file created.
 * Returns: 0 written; 1 unknown extension, a .hdr path (HDR holds colour
 * only), target refused or not writable, encoder or write error (nothing
 * left behind, unless the in-place rewrite itself failed), width or height
 * below 1, or a NaN or infinite sample for a
 * format that cannot store floats (see above). */
IMGOP_API int imgop_exportgrayimage_c(const float* src, int width, int height, const char* path);

/* imgop_exportrgbimage_c: writes red, green, blue (width*height floats
 * each) as a colour image file.
 * Above INT_MAX pixels: 1, no file created.
 * Returns: 0 written; 1 unknown extension, target refused or not writable,
 * encoder or write error (nothing left behind, unless the in-place rewrite
 * itself failed), width or height below 1, a NaN or infinite sample for a
 * format that cannot store floats, or a format without three bands (see
 * above). */
IMGOP_API int imgop_exportrgbimage_c(const float* red, const float* green, const float* blue,
                                     int width, int height, const char* path);

/* ------------------------------------------------------------- filtering
 *
 * Linear filters with host kernels or Gaussian kernels, sharpening and
 * nonlinear diffusion. src is only read; every output buffer holds
 * width*height floats and is written in full on success. Borders are
 * mirrored about the first and last pixel, which is not repeated. src and an
 * output must not be the same buffer.
 *
 * Every size check below is made by the library itself before anything is
 * written, so an output is untouched whenever such a check fails. A kernel
 * must fit the image whole: its length may not exceed the width (along rows)
 * or the height (along columns). Plain VIGRA accepts a line of only
 * radius + 1 samples; the library refuses those sizes with 1.
 *
 * Gaussian kernels are the ones VIGRA builds for standard deviation s (the
 * scale, widened to double): radius (int)(3s + 0.5) for smoothing, and
 * floor((3 + 0.5 k) s + 0.5) for derivative order k (1 for gradients, 2 for
 * second derivatives), each at least 1; scale 0 smoothing is the one-tap
 * identity. A filter needs width and height of at least 2r + 1 for the
 * longest kernel it applies (scale 1: 7 for smoothing, 9 for every
 * derivative filter; scale 0.1: 3). A negative, NaN or infinite scale gives
 * 1 without building a kernel. */

/* imgop_convolveimage_c: convolves src with a 2-D kernel of kernel_width
 * columns and kernel_height rows (kernel holds kernel_width*kernel_height
 * doubles, row by row; the centre tap is at (kernel_width/2,
 * kernel_height/2)). A convolution, not a correlation:
 *   dest(x, y) = sum of kernel[j*kernel_width + i]
 *                * src(x - (i - kernel_width/2), y - (j - kernel_height/2)).
 * Taps are used as given (not normalised). dest is untouched on 1 and 2.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 2 when kernel_width or kernel_height is even (0 and negative
 * even values included), checked before anything else; 1 when width or
 * height is below 1, a kernel side is negative, or the kernel is wider or
 * taller than the image. */
IMGOP_API int imgop_convolveimage_c(const float* src, float* dest, const double* kernel, int width,
                                    int height, int kernel_width, int kernel_height);

/* imgop_separableconvolveimage_c: convolves every row with kernel_x
 * (kernel_x_length doubles, centre at kernel_x_length/2) into a float
 * intermediate image, then every column of that with kernel_y. Equals
 * imgop_convolveimage_c with the kernel kernel_y[j]*kernel_x[i], up to float
 * rounding of the intermediate image. dest is untouched on 1 and 2.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 when width or height is negative (checked first, so even
 * with an even length); 2 when a length is even (also for width or height
 * 0); 1 when width or height is 0, a length is negative, kernel_x_length
 * exceeds width or kernel_y_length exceeds height; 1 when memory for the
 * intermediate image is exhausted. */
IMGOP_API int imgop_separableconvolveimage_c(const float* src, float* dest, const double* kernel_x,
                                             const double* kernel_y, int width, int height,
                                             int kernel_x_length, int kernel_y_length);

/* The Gaussian filters. Each returns 0, or 1 with every output untouched
 * when width or height is below 1, the scale is refused (below 0, NaN or
 * infinite; 0 for the derivative filters) or the longest kernel the filter
 * applies does not fit the image (see above). 1 also reports exhausted
 * memory for VIGRA's scratch images; outputs may then hold partial results.
 * Tiny scales: VIGRA normalises its first-derivative kernel by the sum of
 * x * k(x). Below a scale of about 0.0259 the taps beside the centre
 * underflow to 0 and VIGRA refuses the kernel; up to 0x1.af9dd4p-6 (about
 * 0.0263438) the normalisation overflows (inf and NaN taps, which plain
 * VIGRA applies and reports as success). So every filter that takes a first
 * derivative (gradient, gradient magnitude, Hessian; also the structure
 * tensor's inner scale and Canny) gives 1 below 0x1.af9dd4p-6, outputs
 * untouched; at that scale the derivative is the symmetric difference
 * (x[i+1] - x[i-1]) / 2. The smoothing and second-derivative kernels are
 * finite at every scale above 0 (the identity and 1, -2, 1 in the limit),
 * so smoothing and the Laplacian of Gaussian take every positive scale. */

/* imgop_gaussiansmoothing_c: Gaussian smoothing at standard deviation
 * scale. Scale 0 copies src.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: 0 and every finite scale above 0 whose kernel fits.
 * Returns: 0; 1 width or height below 1, scale below 0, NaN or infinite, the
 * smoothing kernel larger than the image, or exhausted memory (see above). */
IMGOP_API int imgop_gaussiansmoothing_c(const float* src, float* dest, int width, int height,
                                        float scale);

/* imgop_gaussiangradient_c: dest_x the first derivative along x (along a
 * row), smoothed along y; dest_y the first derivative along y (down a
 * column), smoothed along x. Needs width and height of at least the order-1
 * kernel.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: from 0x1.af9dd4p-6 (about 0.0263438) up, as far as the kernels fit
 * (see "The Gaussian filters" above).
 * Returns: 0; 1 width or height below 1, scale below 0x1.af9dd4p-6 (0 and
 * negative included), NaN or infinite, a kernel larger than the image, or
 * exhausted memory (see above). */
IMGOP_API int imgop_gaussiangradient_c(const float* src, float* dest_x, float* dest_y, int width,
                                       int height, float scale);

/* imgop_gaussiangradientmagnitude_c: the magnitude of the Gaussian
 * gradient, sqrt(gx^2 + gy^2), computed in float.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: from 0x1.af9dd4p-6 (about 0.0263438) up, as far as the kernels fit
 * (see "The Gaussian filters" above).
 * Returns: 0; 1 width or height below 1, scale below 0x1.af9dd4p-6 (0 and
 * negative included), NaN or infinite, a kernel larger than the image, or
 * exhausted memory (see above). */
IMGOP_API int imgop_gaussiangradientmagnitude_c(const float* src, float* dest, int width,
                                                int height, float scale);

/* imgop_laplacianofgaussian_c: Laplacian of Gaussian, the second
 * derivative along x plus along y. Needs width and height of at least the
 * order-2 kernel.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: every finite scale above 0 whose kernel fits; tiny scales give
 * the five-point Laplacian (see "The Gaussian filters" above).
 * Returns: 0; 1 width or height below 1, scale 0, below 0, NaN or infinite,
 * a kernel larger than the image, or exhausted memory (see above). */
IMGOP_API int imgop_laplacianofgaussian_c(const float* src, float* dest, int width, int height,
                                          float scale);

/* imgop_hessianmatrixofgaussian_c: Hessian matrix of Gaussian, dest_xx the
 * second derivative along x, dest_xy the mixed derivative, dest_yy the second
 * derivative along y. Needs width and height of at least the order-2 kernel.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: from 0x1.af9dd4p-6 (about 0.0263438) up, as far as the kernels
 * fit (the mixed derivative takes first derivatives; see "The Gaussian
 * filters" above).
 * Returns: 0; 1 width or height below 1, scale below 0x1.af9dd4p-6 (0 and
 * negative included), NaN or infinite, a kernel larger than the image, or
 * exhausted memory (see above). */
IMGOP_API int imgop_hessianmatrixofgaussian_c(const float* src, float* dest_xx, float* dest_xy,
                                              float* dest_yy, int width, int height, float scale);

/* imgop_simplesharpening_c: convolves with the 3x3 kernel of centre weight
 * 1 + 0.75f, edge neighbours -f/8 and corners -f/16 (f = sharpening_factor,
 * widened to double; the weights sum to 1). Factor 0 copies src.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 with dest untouched when width or height is below 3, or the
 * factor is negative or NaN. */
IMGOP_API int imgop_simplesharpening_c(const float* src, float* dest, int width, int height,
                                       float sharpening_factor);

/* imgop_gaussiansharpening_c: dest = (1 + f) src - f S, with S the Gaussian
 * smoothing of src at scale (as imgop_gaussiansmoothing_c), computed in
 * double. Scale 0 returns src and accepts a 1x1 image.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: 0 and every finite scale above 0 whose kernel fits.
 * Returns: 0; 1 with dest untouched when the factor is negative or NaN, the
 * scale is negative, NaN or infinite, or the smoothing kernel does not fit
 * the image; 1 on exhausted memory. */
IMGOP_API int imgop_gaussiansharpening_c(const float* src, float* dest, int width, int height,
                                         float sharpening_factor, float scale);

/* imgop_nonlineardiffusion_c: edge-preserving smoothing by VIGRA's implicit
 * (AOS) scheme, vigra::nonlinearDiffusion, for a total time of scale^2/2:
 * one step for the remainder first, then steps of 5 time units; dest is
 * written after the last step. Run time grows with scale^2.
 * Before each step the diffusivity at every pixel is 1 - exp(-3.315 / m^2)
 * with m = |gradient|^2 / edge_threshold^2 (1 where m is 0), from finite
 * differences of the current image: 0.9637 at a gradient equal to the
 * threshold, 0.4805 at 1.5 times it, 0.1871 at twice it, 0.0401 at three
 * times. Only the square of edge_threshold is used (in float), so a negative
 * threshold behaves like its absolute value.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: above 0, up to about 146543 (see below).
 * Returns: 0; 1 with dest untouched when width or height is below 2, the
 * threshold's square is 0 or NaN (a threshold of 0, NaN, or below about
 * 4e-23 in magnitude, which would make the result NaN), the scale is not
 * above 0, or the number of steps scale^2/10 does not fit an int (scale
 * above about 146543); 1 on exhausted memory. */
IMGOP_API int imgop_nonlineardiffusion_c(const float* src, float* dest, int width, int height,
                                         float edge_threshold, float scale);

/* ---------------------------------------------------------------- tensors
 *
 * A tensor field is one symmetric 2x2 tensor [[xx, xy], [xy, yy]] per pixel,
 * carried as three band buffers of width*height floats, always in the order
 * xx, xy, yy. The constructors turn one gray image into such a field; the
 * interpreters read one (any three buffers in that layout) and write per-pixel
 * quantities or a new field.
 *
 * Every entry point here returns 0, or 1 with every output untouched: width
 * or height below 1, a refused scale or kernel (below), or exhausted memory.
 * (The structure tensor alone writes straight into its outputs, so after an
 * exhausted-memory 1 they may hold partial results.) Size and scale checks
 * come before any VIGRA object is built. Inputs are only read, and each
 * input pixel before the output pixels computed from it are written, so an
 * output buffer may be one of the input buffers (src, or any of xx, xy, yy).
 *
 * Kernels must fit the image whole: a kernel, built from a scale or given by
 * the host, with more taps than the image has columns or rows gives 1 (as
 * many taps as a side is accepted). Plain VIGRA accepts lines of only
 * radius + 1 samples. NaN, infinite and huge scales are 1 before any kernel
 * is built.
 *
 * Orientation convention: the structure tensor's xy has the sign of
 * gx*gy (x along a row, y down a column). VIGRA's boundary tensors and
 * gradient energy tensor come with the opposite sign of xy (as if y pointed
 * up), so for the same edge their orientation is the negative of the
 * structure tensor's. The library passes their values on unchanged. */

/* imgop_structuretensor_c: xx, xy, yy = Gaussian smoothing at outer_scale of
 * gx*gx, gx*gy, gy*gy, where (gx, gy) is the Gaussian gradient at inner_scale
 * (as imgop_gaussiangradient_c). outer_scale 0 gives the products unsmoothed.
 * inner_scale must be above 0, outer_scale 0 or above, both finite. The
 * gradient kernel has radius (int)(3.5 s + 0.5), the smoothing kernel
 * (int)(3 s + 0.5), each at least 1 (outer 0: one tap); both must fit:
 * inner_scale 1 needs a 9 x 9 image.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: inner_scale from 0x1.af9dd4p-6 (about 0.0263438) up (as the
 * Gaussian gradient), outer_scale 0 or above; both finite, their kernels
 * fitting.
 * Returns: 0; 1 with every output untouched: width or height below 1, a
 * refused scale, or a kernel that does not fit; 1 on exhausted memory
 * (outputs may then hold partial results). */
IMGOP_API int imgop_structuretensor_c(const float* src, float* xx, float* xy, float* yy, int width,
                                      int height, float inner_scale, float outer_scale);

/* imgop_boundarytensor_c: VIGRA's boundary tensor at scale (above 0, finite):
 * the energy tensor of its even polar filters plus that of its odd ones.
 * The filters have radius (int)(4 scale + 0.5), with no minimum: scale 1
 * needs 9 x 9, a scale below 0.125 is the one-tap case that a 1 x 1 image
 * takes.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: finite, above 0, the filters fitting. The filters grow like
 * scale^-6 as the scale shrinks: a tensor that overflows float from finite
 * input gives 1 with the outputs untouched (for 0..255 input on 9 x 9, from
 * a scale of about 4e-5 down).
 * Returns: 0; 1 with every output untouched: width or height below 1, a
 * refused scale, filters that do not fit, a tensor that overflows float
 * from finite input, or exhausted memory. */
IMGOP_API int imgop_boundarytensor_c(const float* src, float* xx, float* xy, float* yy, int width,
                                     int height, float scale);

/* imgop_boundarytensor1_c: as imgop_boundarytensor_c, with VIGRA's isotropic
 * even part: it adds one value to xx and yy and nothing to xy, so xx - yy and
 * xy come from the odd filters alone and blobs give no response. Same limits.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: as imgop_boundarytensor_c; 0..255 input on 9 x 9 overflows from
 * about 7e-7 down (1, outputs untouched).
 * Returns: 0; 1 with every output untouched: width or height below 1, a
 * refused scale, filters that do not fit, a tensor that overflows float
 * from finite input, or exhausted memory. */
IMGOP_API int imgop_boundarytensor1_c(const float* src, float* xx, float* xy, float* yy, int width,
                                      int height, float scale);

/* imgop_gradientenergytensor_c: VIGRA's gradient energy tensor, with the
 * derivative kernel applied along one axis and the smoothing kernel along the
 * other, in both combinations, borders mirrored. Each kernel comes from a host
 * array of n doubles: radius r = n/2 (truncated toward zero), element i is the
 * tap at offset i - r (a convolution: dest(x) = sum k(i) src(x - i)); an even
 * n gives n + 1 taps, the rightmost one 0.0; n = 0 or -1 gives the one tap
 * 1.0 and the array is not read (it may be NULL); n <= -2 gives 1. Taps are
 * used unchanged. Each kernel's 2r + 1 taps must fit the width and the
 * height.
 * Above INT_MAX pixels: 1, outputs untouched.
 * A tensor that overflows float from finite input and finite taps gives 1
 * with the outputs untouched.
 * Returns: 0; 1 with every output untouched: width or height below 1, a size
 * of -2 or below, a kernel that does not fit, a tensor that overflows float
 * from finite input and taps, or exhausted memory. */
IMGOP_API int imgop_gradientenergytensor_c(const float* src, const double* derivative_kernel,
                                           const double* smoothing_kernel, float* xx, float* xy,
                                           float* yy, int width, int height, int derivative_size,
                                           int smoothing_size);

/* The interpreters, per pixel with a = xx, b = xy, c = yy, d = a - c and
 * e = sqrt(d^2 + 4 b^2), all in single precision:
 *   larger eigenvalue (a + c + e) / 2, smaller eigenvalue (a + c - e) / 2,
 *   orientation atan2(2b, d) / 2 in radians, in [-pi/2, pi/2], 0 when d and b
 *   are both 0: the angle of the larger eigenvalue's eigenvector from the x
 *   axis toward increasing row index,
 *   trace a + c, edgeness e, cornerness a + c - e (twice the smaller
 *   eigenvalue).
 * Examples: (1, 0, 0) has eigenvalues 1, 0, orientation 0, edgeness 1,
 * cornerness 0; (0, 0, 1) the same with orientation +pi/2; (0, 1, 0) has
 * eigenvalues 1, -1, orientation +pi/4, edgeness 2, cornerness -2. */

/* imgop_tensoreigenrepresentation_c: writes the larger and smaller
 * eigenvalue and the orientation, pixel by pixel straight from the input
 * buffers (no temporary; an output may be an input buffer).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 with every output untouched: width or height below 1. */
IMGOP_API int imgop_tensoreigenrepresentation_c(const float* xx, const float* xy, const float* yy,
                                                float* large_eigenvalue, float* small_eigenvalue,
                                                float* orientation, int width, int height);

/* imgop_tensortrace_c: trace = xx + yy. xy is part of the triple but is not
 * read.
 * Any size: indexed in size_t, so every size a host can allocate works.
 * Returns: 0; 1 with trace untouched: width or height below 1, or exhausted
 * memory. */
IMGOP_API int imgop_tensortrace_c(const float* xx, const float* xy, const float* yy, float* trace,
                                  int width, int height);

/* imgop_tensortoedgecorner_c: writes edgeness, orientation (the same as the
 * eigen-representation's) and cornerness, pixel by pixel straight from the
 * input buffers (no temporary; an output may be an input buffer).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 with every output untouched: width or height below 1. */
IMGOP_API int imgop_tensortoedgecorner_c(const float* xx, const float* xy, const float* yy,
                                         float* edgeness, float* orientation, float* cornerness,
                                         int width, int height);

/* imgop_hourglassfilter_c: VIGRA's hourglass filter of a tensor field. Every
 * tensor is spread over the pixels within radius r = floor(3 sigma + 0.5)
 * (clipped at the border) with the weight
 *   exp(-(p^2 + q^2) / (2 sigma^2) - q^2 / (2 rho^2 p^2)) / (2 pi sigma^2),
 * p the offset along its edge, q across it (along its orientation): a
 * Gaussian narrowed by rho to an hourglass along the edge. VIGRA weighs the
 * pixel itself 1/(2 pi sigma^2) and other taps with p = 0 as 0; the result is
 * not normalised.
 * sigma must be above 0 and finite, rho 0 or above and finite, else 1.
 * Choices of the library where plain VIGRA returns 0 with inf or NaN:
 *   sigma 0 (or -0.0) gives 1: the weights 1/(2 pi sigma^2) have no finite
 *   limit;
 *   rho 0 (or -0.0) gives the limit rho -> 0: the hourglass closed to the
 *   line through each pixel along its edge; taps on that line keep their
 *   Gaussian weight, all others weigh 0 (for an orientation whose line meets
 *   no other pixel, only the pixel itself keeps its weight);
 *   a result that overflows float (a tiny sigma, huge tensors) gives 1 when
 *   the input is finite; an input holding inf or NaN is filtered as VIGRA
 *   does.
 * Cost: about (2r + 1)^2 exp() calls per pixel, so time grows with sigma^2
 * until the radius reaches the image size (then the whole image is visited
 * per pixel); sigma is not capped. Measured on a 512 x 512 field (x86-64,
 * -O3, one thread), seconds per megapixel with rho 0.4:
 *   sigma 0.5: 0.36, 1: 0.53, 2: 1.6, 4: 5.6, 8: 20   (about 9-14 ns per tap)
 * and about twice that with rho 0 (exp of huge negative arguments).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 with every output untouched: width or height below 1, sigma
 * not above 0 or not finite (0 and -0.0 included), rho below 0 or not
 * finite, a result that overflows float from a finite input, or exhausted
 * memory. */
IMGOP_API int imgop_hourglassfilter_c(const float* xx, const float* xy, const float* yy,
                                      float* out_xx, float* out_xy, float* out_yy, int width,
                                      int height, float sigma, float rho);

/* -------------------------------------------------------------- geometry
 *
 * Interpolation codes (resize method, spline order): 0 nearest neighbour,
 * 1 linear, 2, 3, 4 the B-spline of that order. Any other code returns 2
 * before anything is read or written. Single-band images only. */

/* imgop_resizeimage_c: resamples src (width*height floats) to dest
 * (dest_width*dest_height floats), each axis by its own factor; corner pixels
 * map onto corner pixels. Methods: 0 vigra::resizeImageNoInterpolation,
 * 1 resizeImageLinearInterpolation, 2-4 resizeImageSplineInterpolation with
 * the B-spline of that order; methods 1-4 smooth an axis before shrinking it.
 * It fails with 1, dest untouched, when:
 *   - a side of src or dest is below 2 (zero and negative included);
 *   - methods 2-4: an axis is exactly doubled (target side 2n - 1) from a
 *     side n < method + 1 (VIGRA's doubling path reads outside src there);
 *   - methods 3, 4: a side of src is 2 (VIGRA refuses it);
 *   - methods 2-4: an axis with (to - 1) * (from - 1) / gcd(from - 1, to - 1)
 *     above 2^31 - 1, e.g. 65537 -> 65536 columns (VIGRA's int index
 *     arithmetic wraps and plain VIGRA returns a wrong picture as success);
 *   - memory runs out.
 * The result is VIGRA's bit for bit: the same operations on every sample,
 * organised for the cache (columns in vector lanes, rows through transposed
 * blocks, positions and weights computed once per axis).
 * Memory: methods 1-4 shrinking a column (smoothing it first): one float
 * temporary of width x dest_height; methods 2-4 otherwise: one float
 * prefiltered copy of src; method 1 otherwise and method 0: none beyond a
 * few rows. Per axis a table of `to` outputs' taps (12 bytes a tap, method
 * + 1 taps or so each) and, for methods 2-4, at most `to` resampling kernels
 * of about 100 bytes each (VIGRA builds one per phase of the ratio,
 * (from - 1) * (to - 1) / gcd(from - 1, to - 1)^2 of them, about 50 source
 * images for n -> 2n; a line of `to` samples only uses the first `to`).
 * Above INT_MAX pixels in src or in dest: 1, dest untouched.
 * Returns: 0; 2 invalid method; 1 (dest untouched) in the cases listed
 * above. */
IMGOP_API int imgop_resizeimage_c(const float* src, float* dest, int width, int height,
                                  int dest_width, int dest_height, int method);

/* Rotation and warping write dest (width*height floats, the size of src) only
 * where the source position falls inside src (0 <= x <= width - 1,
 * 0 <= y <= height - 1); every other pixel keeps its previous value, so
 * pre-fill dest with the background. The result is VIGRA's (vigra::rotateImage
 * and vigra::affineWarpImage over vigra::SplineImageView) bit for bit; orders
 * 1-4 compute the view's prefilter and values themselves, a row of points at
 * a time. The spline's coefficients are a copy of src (prefiltered for orders
 * 2-4), so dest may be src (pixels mapping outside then keep the input's
 * values).
 * Both return 0; 2 invalid spline_order; 1 with dest untouched when a side is
 * below the smallest the order handles (VIGRA's spline views read outside
 * the image below these sides): order 0: 1, order 1: 2, orders 2 and 3: 4,
 * order 4: 6 (zero and negative sizes included); 1 when memory runs out. */

/* imgop_rotateimage_c: rotates src about its centre ((width - 1)/2, (height - 1)/2) by angle
 * degrees, counter-clockwise as displayed with row 0 on top: destination
 * (x, y) takes the spline's value at
 * (cx + (x - cx) cos a - (y - cy) sin a, cy + (x - cx) sin a + (y - cy) cos a).
 * Angle 0 with orders 0 and 1 reproduces src exactly. Every finite angle is
 * the rotation by that angle: up to 180 * (2^31 - 0.5) degrees in magnitude
 * (about 3.87e11) it goes to vigra::rotateImage unchanged; beyond, where
 * VIGRA's exact sine would convert angle / 180 to int (undefined), it is
 * first reduced exactly to fmod(angle, 360) in double. A NaN or infinite
 * angle gives 1 with dest untouched.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 2 invalid spline_order; 1 (dest untouched) a side below the
 * smallest the order handles (see above), a NaN or infinite angle; 1 when
 * memory runs out. */
IMGOP_API int imgop_rotateimage_c(const float* src, float* dest, int width, int height, float angle,
                                  int spline_order);

/* imgop_affinewarpimage_c: warps src by the affine matrix: 9 doubles, the 3x3 matrix COLUMN BY COLUMN
 * (element (row r, column c) is matrix[r + 3c]), mapping destination to
 * source: destination (x, y) takes the spline's value at
 * (m[0] x + m[3] y + m[6], m[1] x + m[4] y + m[7]). A translation by (tx, ty)
 * is {1, 0, 0, 0, 1, 0, tx, ty, 1}; the identity reproduces src exactly for
 * orders 0 and 1. The matrix is refused (1, dest untouched) unless
 * m[2] == 0, m[5] == 0 and m[8] == 1 exactly (so the translation written row
 * by row, or a NaN there, is refused). Note width and height follow the
 * matrix here.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 2 invalid spline_order; 1 (dest untouched) a refused matrix or
 * a side below the smallest the order handles (see above); 1 when memory runs
 * out. */
IMGOP_API int imgop_affinewarpimage_c(const float* src, float* dest, const double* matrix,
                                      int width, int height, int spline_order);

/* imgop_reflectimage_c: mirrors src into dest (width*height floats each;
 * they must not overlap). mode 1: upside down, dest (x, y) =
 * src (x, height - 1 - y); 2: left and right swapped, src (width - 1 - x, y);
 * 3: both (half a turn).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 2 any other mode (dest untouched); 1 width below 1 or a
 * negative height (dest untouched); 0 with nothing written for height 0 and
 * width >= 1. */
IMGOP_API int imgop_reflectimage_c(const float* src, float* dest, int width, int height, int mode);

/* imgop_fouriertransform_c: the 2-D discrete Fourier transform of src
 * (width*height floats), unnormalised forward F(u, v) = sum f(x, y) exp(-2 pi i (u x / width + v y / height)), in
 * double precision (FFTW's real-input transform, in place), centred as
 * vigra::moveDCToCenter centres: F(u, v) is written to column
 * (u + width/2) % width, row (v + height/2) % height of real and imag
 * (width*height floats each, rounded to float), so F(0, 0) sits at
 * (width/2, height/2). The frequencies u above width/2 are filled in as
 * F(u, v) = conj F(width - u, (height - v) % height), and the columns u = 0
 * and u = width/2 likewise, so the spectrum is exactly Hermitian: every
 * mirror pair holds the same real part and negated imaginary parts bit for
 * bit, and a point that is its own mirror has imaginary part 0 (NaN stays
 * NaN).
 * Rounding: the result may differ from vigra::fourierTransform's (FFTW's
 * complex transform) by rounding only. Before the cast to float, every real
 * and imaginary part lies within
 *   B = 4 (log2(width*height) + 1) 2^-52 sum |f(x, y)|
 * of VIGRA's double value. Each output is formed through about
 * log2(width*height) levels of butterflies (prime factors through Rader's
 * convolution, itself such an FFT), and each level rounds a sum and a twiddle
 * product whose magnitudes stay below sum |f|, at most 2^-53 relative each:
 * about 2 log2(width*height) 2^-53 sum |f| from the exact DFT per transform,
 * twice that between the two; the factor 4 and the + 1 cover FFTW's
 * precomputed twiddles and the small direct codelets. Infinite or NaN samples
 * leave the bound open: a NaN reaches every output, and infinities may make
 * other outputs NaN than in VIGRA's transform.
 * Memory: one work array of height * (width/2 + 1) complex doubles (about 8
 * bytes per pixel, two image sizes) beside FFTW's own plan. src may be real
 * or imag; real and imag must be distinct.
 * Threads: FFTW's planner is not thread-safe, so this entry point creates and
 * destroys its FFTW plan (an FFTW_ESTIMATE plan, made without measuring)
 * under one process-wide lock; the transform itself runs outside the lock,
 * on the call's own array, so calls from several threads overlap. It is the
 * library's only lock; every other entry point is lock-free. A host that
 * calls FFTW itself on other threads must still serialise its own planning
 * against this library's.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0, both outputs fully written; 1 with both untouched for a width
 * or height below 1 or when memory runs out. */
IMGOP_API int imgop_fouriertransform_c(const float* src, float* real, float* imag, int width,
                                       int height);

/* ------------------------------------------------------- region images
 *
 * Labels are whole numbers 1..count written as floats; floats hold whole
 * numbers exactly only up to 16777216, so beyond that many regions nearby
 * labels coincide in dest (the returned count stays exact). Every pixel gets
 * a label; there is no background. */

/* imgop_labelimage_c: labels the connected components of equal pixels of src (width*height) into
 * dest (width*height): pixels are joined through their eight neighbours when
 * they compare equal as floats (0.0 equals -0.0; a NaN pixel equals nothing
 * and is a region of its own). Regions are numbered in raster order of their
 * first pixel. src and dest must be different buffers.
 * Unlike plain VIGRA, labels are counted in a temporary unsigned image
 * (4 bytes per pixel), so images of more than 2^24 pixels are labelled
 * correctly too; VIGRA alone returns 0 for height 0.
 * Above INT_MAX pixels: IMGOP_REGIONS_FAILED, dest untouched.
 * Returns: the number of regions (1 or more); IMGOP_REGIONS_FAILED (-1)
 * width or height below 1 (dest untouched), or memory exhausted. */
IMGOP_API int imgop_labelimage_c(const float* src, float* dest, int width, int height);

/* imgop_watersheds_c: watershed regions of the relief src (width*height) into dest
 * (width*height): every pixel drains to the lowest of its eight neighbours
 * when that is not higher than itself (on ties a side neighbour wins over a
 * diagonal one); pixels joined through such links form one region, the
 * basin of one minimum or flat group. Regions are numbered from 1 in raster
 * order of their first pixel; there are no watershed-line pixels.
 * Labels are counted in a temporary unsigned image, as for
 * imgop_labelimage_c.
 * Above INT_MAX pixels: IMGOP_REGIONS_FAILED, dest untouched.
 * Returns: the number of regions (1 for a single basin); or
 * IMGOP_REGIONS_FAILED (-1), never a count: width or height below 2 (VIGRA
 * would read outside the image; dest untouched), or memory exhausted. */
IMGOP_API int imgop_watersheds_c(const float* src, float* dest, int width, int height);

/* imgop_regionimagetocrackedgeimage_c: crack-edge image of the region image
 * src (width*height) into dest, a
 * buffer of (2*width-1)*(2*height-1) floats with row step 2*width-1. Cell
 * (2x, 2y) holds L(x, y); the cell between two horizontally or vertically
 * adjacent pixels holds edge_marker when their labels differ (a NaN label
 * differs from everything), else the label; the cell between four pixels
 * holds edge_marker when one of its four neighbouring cells holds a value
 * equal to edge_marker (so never for a NaN marker), else L(x, y).
 * Above INT_MAX pixels in src or in dest ((2*width-1)*(2*height-1)): 1,
 * dest untouched.
 * Returns: 0; 1 when width or height is below 1, or 2*width-1 does not fit
 * an int (dest untouched; VIGRA alone would write beyond the buffers). */
IMGOP_API int imgop_regionimagetocrackedgeimage_c(const float* src, float* dest, int width,
                                                  int height, float edge_marker);

/* ---------------------------------------------------- distance transform */

/* imgop_distancetransform_c: distance of every background pixel of src (width*height) to the nearest
 * non-background pixel, into dest (width*height). A pixel is background when
 * it compares equal to background (so with a NaN background nothing is);
 * non-background pixels get 0. norm: 0 L-infinity (chessboard), 1 L1 (city
 * block), 2 L2 (Euclidean). The distances come from two sweeps that pass
 * offsets between side neighbours: exact for norms 0 and 1; for norm 2 never
 * below the true distance and up to about 0.2 pixel above it.
 * An image with no non-background pixel gets +infinity everywhere (VIGRA
 * alone writes finite values derived from the image size).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 2 norm not 0, 1 or 2 (checked first, dest untouched); 1 width or
 * height below 1 (dest untouched) or memory exhausted. */
IMGOP_API int imgop_distancetransform_c(const float* src, float* dest, int width, int height,
                                        float background, int norm);

/* -------------------------------------------------------- disc morphology
 *
 * Grayscale erosion (minimum) and dilation (maximum) of src (width*height)
 * over a disc of radius pixels, into dest (width*height). The image is
 * filtered as bytes: each value is quantised first (NaN and values below 0
 * give 0, values above 255 give 255, others are rounded half up), and dest
 * receives whole numbers 0..255. The disc covers row offsets -radius..radius;
 * row offset i spans columns -h..h with h = radius for i = 0, else
 * h = (int)(sqrt(radius^2 - (|i| - 0.5)^2) + 0.5): radius 0 is one pixel,
 * 1 the 3x3 square, 2 the 5x5 square without corners. At the border only
 * the part inside the image counts. A radius above width + height is used as
 * width + height (the same result, without tables of the radius's size).
 * Whole numbers 0..255 pass unchanged, so an opening (erosion, then
 * dilation of its result) can be chained through host buffers. dest is
 * untouched on failure. */

/* imgop_discerosion_c: the erosion (minimum over the disc).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 radius negative, width or height below 1, or memory
 * exhausted. */
IMGOP_API int imgop_discerosion_c(const float* src, float* dest, int width, int height, int radius);

/* imgop_discdilation_c: the dilation (maximum over the disc).
 * Above INT_MAX pixels: 1, outputs untouched.
 * Returns: 0; 1 radius negative, width or height below 1, or memory
 * exhausted. */
IMGOP_API int imgop_discdilation_c(const float* src, float* dest, int width, int height,
                                   int radius);

/* --------------------------------------------------------- edge detection
 *
 * Both mark edge pixels of src (width*height) in dest (width*height) with
 * edge_marker and leave every other pixel of dest as it was: fill dest (for
 * example with 0) before calling. Repeated calls accumulate. dest is
 * untouched on every failure. */

/* imgop_cannyedgeimage_c: Canny edge points, the Gaussian gradient at scale (its standard deviation,
 * > 0), then every pixel off the outermost rows and columns whose gradient
 * magnitude is a maximum along the gradient direction (rounded to one of 8
 * directions) is an edge point with that magnitude as strength, located to
 * sub-pixel precision; the pixel nearest to each edge point stronger than
 * gradient_threshold is marked.
 * gradient_threshold: any value; a negative one marks what 0 marks (every
 * edge point is stronger than 0), a NaN one marks nothing. VIGRA alone
 * refuses both.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: from 0x1.af9dd4p-6 (about 0.0263438) up, as the Gaussian gradient.
 * Returns: 0; 1 when scale is below 0x1.af9dd4p-6 or not finite, when width
 * or height is smaller than the first-derivative kernel
 * (2*(int)(3.5*scale + 0.5) + 1 taps, at least 3: 9 at scale 1; VIGRA alone
 * accepts about half of it),
 * when the gradient is not finite everywhere (a NaN or infinite pixel, or
 * overflow; VIGRA alone would read far outside its images; checked before
 * the threshold, so also with a NaN one), or when memory is exhausted. */
IMGOP_API int imgop_cannyedgeimage_c(const float* src, float* dest, int width, int height,
                                     float scale, float gradient_threshold, float edge_marker);

/* imgop_differenceofexponentialedgeimage_c: zero crossings of a difference of
 * exponentials: T is src smoothed by an exponential filter of scale/2 along x
 * and y, S is T smoothed again at scale, D = T - S. For each pair of horizontally or vertically adjacent
 * pixels (except vertical pairs in the last column) whose T differ by more
 * than gradient_threshold and whose D have opposite signs, the pixel of the
 * pair with the smaller T is marked.
 * Above INT_MAX pixels: 1, outputs untouched.
 * Scales: above 0 up to 186528048 (about 1.865e8): VIGRA's recursive
 * filter converts log(1e-5) / log(exp(-1/scale)), its kernel width, to int,
 * which leaves the int range beyond that (undefined behaviour), so larger
 * scales give 1 with dest untouched.
 * Returns: 0; 1 when scale is not above 0 (or NaN, or above 186528048, see
 * above), gradient_threshold is not above 0 (or NaN), width or height is
 * below 1, or memory is exhausted. */
IMGOP_API int imgop_differenceofexponentialedgeimage_c(const float* src, float* dest, int width,
                                                       int height, float scale,
                                                       float gradient_threshold, float edge_marker);
/* ------------------------------------------------- function-pointer types
 *
 * One pointer type per entry point, for hosts that look the entry points up
 * by name (dlsym, GetProcAddress): imgop_NAME_fn for imgop_NAME_c, and
 * imgop_get_width_fn, imgop_get_height_fn, imgop_get_numbands_fn,
 * imgop_foo_fn and imgop_main_fn (above) for the others. The build writes
 * them here from the declarations above (cmake/bindings.py).
 *
 *   imgop_gaussiansmoothing_fn smooth;
 *   *(void**)&smooth = dlsym(library, "imgop_gaussiansmoothing_c");
 */

/* @IMGOP_POINTER_TYPES@ */

#ifdef __cplusplus
}
#endif

#endif /* IMGOP_H */
