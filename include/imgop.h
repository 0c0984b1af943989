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
 *    locations, no colour map; byte, short, int, float or double samples.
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
 * of checks: unreadable file 1 (including the header checks above); width
 * differs 3; height differs 3; wrong kind 2. Nothing is written on 1 (before
 * decoding), 2 or 3. Before a TIFF is decoded its strips are decoded once
 * by libtiff, with error handlers of that handle only: a strip libtiff
 * cannot decode (VIGRA would return uninitialised pixels) gives 1 with
 * nothing written; TIFF imports therefore decode twice. Corrupt JPEG data
 * is still returned as libjpeg fills it in (status 0, warning on stderr).
 * The pixels come from the same open file and decoder
 * whose size and kind were checked, so a file replaced meanwhile is never
 * decoded and no row beyond height is written. Gray means one band that is
 * not alpha (gray+alpha files are read as gray), colour three (RGBA files
 * pass the kind check and then fail with 1: not exactly three bands). */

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
/* --- geometry (end) --- */

/* --- segmentation (begin) --- */
/* --- segmentation (end) --- */

#ifdef __cplusplus
}
#endif

#endif /* IMGOP_H */
