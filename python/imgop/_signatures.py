"""The ctypes argument types of libimgop's entry points (every one returns int).

Written by cmake/bindings.py from include/imgop.h; edit the header, not this file.
"""

import ctypes

_P = ctypes.c_void_p  # every buffer, kernel and matrix is passed by address
_I = ctypes.c_int
_F = ctypes.c_float
_S = ctypes.c_char_p

# name -> argument types
SIGNATURES = {
    "foo": [_P, _I],
    "main": [],
    "get_width_c": [_S],
    "get_height_c": [_S],
    "get_numbands_c": [_S],
    "imgop_importgrayimage_c": [_P, _I, _I, _S],
    "imgop_importrgbimage_c": [_P, _P, _P, _I, _I, _S],
    "imgop_exportgrayimage_c": [_P, _I, _I, _S],
    "imgop_exportrgbimage_c": [_P, _P, _P, _I, _I, _S],
    "imgop_convolveimage_c": [_P, _P, _P, _I, _I, _I, _I],
    "imgop_separableconvolveimage_c": [_P, _P, _P, _P, _I, _I, _I, _I],
    "imgop_gaussiansmoothing_c": [_P, _P, _I, _I, _F],
    "imgop_gaussiangradient_c": [_P, _P, _P, _I, _I, _F],
    "imgop_gaussiangradientmagnitude_c": [_P, _P, _I, _I, _F],
    "imgop_laplacianofgaussian_c": [_P, _P, _I, _I, _F],
    "imgop_hessianmatrixofgaussian_c": [_P, _P, _P, _P, _I, _I, _F],
    "imgop_simplesharpening_c": [_P, _P, _I, _I, _F],
    "imgop_gaussiansharpening_c": [_P, _P, _I, _I, _F, _F],
    "imgop_nonlineardiffusion_c": [_P, _P, _I, _I, _F, _F],
    "imgop_structuretensor_c": [_P, _P, _P, _P, _I, _I, _F, _F],
    "imgop_boundarytensor_c": [_P, _P, _P, _P, _I, _I, _F],
    "imgop_boundarytensor1_c": [_P, _P, _P, _P, _I, _I, _F],
    "imgop_gradientenergytensor_c": [_P, _P, _P, _P, _P, _P, _I, _I, _I, _I],
    "imgop_tensoreigenrepresentation_c": [_P, _P, _P, _P, _P, _P, _I, _I],
    "imgop_tensortrace_c": [_P, _P, _P, _P, _I, _I],
    "imgop_tensortoedgecorner_c": [_P, _P, _P, _P, _P, _P, _I, _I],
    "imgop_hourglassfilter_c": [_P, _P, _P, _P, _P, _P, _I, _I, _F, _F],
    "imgop_resizeimage_c": [_P, _P, _I, _I, _I, _I, _I],
    "imgop_rotateimage_c": [_P, _P, _I, _I, _F, _I],
    "imgop_affinewarpimage_c": [_P, _P, _P, _I, _I, _I],
    "imgop_reflectimage_c": [_P, _P, _I, _I, _I],
    "imgop_fouriertransform_c": [_P, _P, _P, _I, _I],
    "imgop_labelimage_c": [_P, _P, _I, _I],
    "imgop_watersheds_c": [_P, _P, _I, _I],
    "imgop_regionimagetocrackedgeimage_c": [_P, _P, _I, _I, _F],
    "imgop_distancetransform_c": [_P, _P, _I, _I, _F, _I],
    "imgop_discerosion_c": [_P, _P, _I, _I, _I],
    "imgop_discdilation_c": [_P, _P, _I, _I, _I],
    "imgop_cannyedgeimage_c": [_P, _P, _I, _I, _F, _F, _F],
    "imgop_differenceofexponentialedgeimage_c": [_P, _P, _I, _I, _F, _F, _F],
}
