"""imgop: image operations of libimgop (over VIGRA) on numpy arrays.

Images are numpy arrays indexed [y, x] of shape (h, w); colour images are
(h, w, c), channels last (r, g, b). Any real array-like is accepted; it is
converted to C-contiguous float32 only when it is not already one (no copy
otherwise). Multi-band results are one float32 array with the bands along the
last axis: gradient (x, y); Hessian and tensors (xx, xy, yy); eigen
representation (large, small, orientation); edge/corner (edgeness,
orientation, cornerness). Every band-wise operation runs a colour image channel
by channel and returns the channels on axis 2: (h, w, c), or (h, w, c, k) for k
bands; labelling, watersheds, crack edges, the distance transform and the edge
detectors refuse colour. read_image returns the file's sample type (uint8,
uint16, float32) and write_image keeps the values (rescale=True maps the range
to 0..255 instead). Every operation takes out= to write into an existing
array. Failures raise: ValueError (invalid mode, even kernel, wrong kind or
size of file), FileNotFoundError, ImgopError (refused by the library, with the
likely reason). Calls release the GIL, so threads run them in parallel.

Operations whose result at a pixel depends only on a bounded window run on
several threads by bands of rows, bit for bit as on one (the Gaussian family,
convolutions, sharpening, the tensors and their interpretation, the
hourglass filter, disc erosion and dilation); all others are one call. The
thread count: threads= of a call, the `threads(n)` context of the calling
thread, set_num_threads(n), the environment variable IMGOP_NUM_THREADS, else
the CPUs the process may run on (os.sched_getaffinity). Images below about
2 x 2^17 pixels stay one call. Tasks of imgop.dask and batch workers use one
thread each.

The library is loaded on first use from imgop.load(path), the environment
variable IMGOP_LIBRARY, a libimgop.so next to this package, or the system
loader (libimgop.so.1), in that order; a file named by load() or IMGOP_LIBRARY
must load (LibraryNotFoundError otherwise). imgop.library_info() tells which
file was loaded and its version.

    import imgop
    photo = imgop.read_image("photo.png")           # (h, w, 3) uint8
    imgop.write_image("smooth.png", imgop.gaussian_smoothing(photo, 2.0))
"""

from . import _lib, files, filtering, geometry, segmentation, tensors
from ._errors import ImgopError
from ._bands import get_num_threads, set_num_threads, threads
from ._lib import LibraryInfo, LibraryNotFoundError, library, library_info, load
from .files import *  # noqa: F401,F403
from .filtering import *  # noqa: F401,F403
from .geometry import *  # noqa: F401,F403
from .segmentation import *  # noqa: F401,F403
from .segmentation import Regions
from .tensors import *  # noqa: F401,F403

FAMILIES = {
    "files": files,
    "filtering": filtering,
    "tensors": tensors,
    "geometry": geometry,
    "segmentation": segmentation,
}

# C entry point -> the name of its Python function.
ENTRY_POINTS = {}
for _module in FAMILIES.values():
    ENTRY_POINTS.update(_module.ENTRY_POINTS)


def _family_listing() -> str:
    lines = ["", "Operations by family:"]
    for family, module in FAMILIES.items():
        lines.append(f"  {family}:")
        for name in module.__all__:
            summary = (getattr(module, name).__doc__ or "").strip().splitlines()[0]
            lines.append(f"    {name:36s} {summary}")
    return "\n".join(lines) + "\n"


__doc__ += _family_listing()

__all__ = [
    "ImgopError",
    "LibraryInfo",
    "LibraryNotFoundError",
    "Regions",
    "ENTRY_POINTS",
    "get_num_threads",
    "library",
    "library_info",
    "load",
    "set_num_threads",
    "threads",
]
for _module in FAMILIES.values():
    __all__ += _module.__all__
__version__ = _lib.PACKAGE_VERSION
