"""Colour images: one wrapper runs a single-band operation on every channel.

A function wrapped with `bandwise` accepts, besides its own input of `ndim`
dimensions ((h, w) for images, (h, w, 3) for tensor fields), the same with one
more axis of channels at position 2: (h, w, c) images, (h, w, c, 3) fields of a
colour image. It runs once per channel, each call exactly the single-band one,
and stacks the results with the channel axis at position 2 as well: (h, w, c)
for one-band results, (h, w, c, k) for k-band ones. `per_pixel_only` refuses an
extra channel axis with a message naming the operation.
"""

from __future__ import annotations

import functools
import inspect

import numpy as np


def bandwise(ndim: int = 2):
    """Decorator: function(x, ...) of an x with ndim axes, extended to a channel axis at 2."""

    def wrap(function):
        signature = inspect.signature(function)
        first = next(iter(signature.parameters))

        @functools.wraps(function)
        def wrapper(*args, **kwargs):
            given = _first(args, kwargs, first)
            if given is not _MISSING and _ndim(given) != ndim + 1:
                return function(*args, **kwargs)
            bound = signature.bind(*args, **kwargs)
            value = bound.arguments[first]
            if _ndim(value) != ndim + 1:
                return function(*args, **kwargs)
            source = np.asarray(value)
            out = bound.arguments.pop("out", None)
            if source.shape[2] == 0:
                raise ValueError(f"{first} has no channels (shape {source.shape})")
            channels = [source[:, :, k] for k in range(source.shape[2])]

            def run(channel, out_channel=None):
                bound.arguments[first] = channel
                if out_channel is not None:
                    bound.arguments["out"] = out_channel
                return function(*bound.args, **bound.kwargs)

            return _stacked(run, channels, out)

        wrapper.__doc__ = _noted(function.__doc__, _NOTES[ndim])
        return wrapper

    return wrap


_MISSING = object()


def _first(args, kwargs, first: str):
    """The value of the first parameter, named `first`, as the call gives it (_MISSING when
    it does not: signature.bind then says why)."""
    return args[0] if args else kwargs.get(first, _MISSING)


def _ndim(value) -> int:
    """The dimensions of an array-like, or -1 when numpy cannot make one array of it (the
    operation then says why)."""
    try:
        return np.ndim(value)
    except (ValueError, TypeError):
        return -1


def _stacked(run, channels, out):
    """Results of run(channel) for every channel, on a channel axis at 2 (into out if given)."""
    if out is not None:
        return _into(run, channels, out)
    first = run(channels[0])
    result = _empty_stack(first, len(channels))
    result[:, :, 0] = first
    for k in range(1, len(channels)):
        result[:, :, k] = run(channels[k])
    return result


def _empty_stack(first: np.ndarray, count: int) -> np.ndarray:
    """A result for count channels shaped like first, each channel (and band) a contiguous plane."""
    h, w = first.shape[:2]
    bands = first.shape[2:]
    planes = np.empty((count,) + bands + (h, w), first.dtype)
    return np.moveaxis(planes, (-2, -1), (0, 1)) if bands else np.moveaxis(planes, 0, -1)


def _into(run, channels, out):
    """Each channel's result written into out[:, :, k]: in place where that view is the
    layout the operation takes, otherwise through a copy (keeping out's values, which
    some operations keep where they write nothing)."""
    if not isinstance(out, np.ndarray) or out.ndim < 3 or out.shape[2] != len(channels):
        shape = getattr(out, "shape", None)
        raise ValueError(
            f"out must be a numpy array with {len(channels)} channels on axis 2, got shape {shape}"
        )
    for k, channel in enumerate(channels):
        view = out[:, :, k]
        if _usable(view):
            run(channel, view)
        else:
            work = _planar_copy(view)
            run(channel, work)
            view[...] = work
    return out


def _usable(view: np.ndarray) -> bool:
    if view.ndim == 2:
        return view.flags.c_contiguous
    return np.moveaxis(view, -1, 0).flags.c_contiguous


def _planar_copy(view: np.ndarray) -> np.ndarray:
    if view.ndim == 2:
        return np.ascontiguousarray(view)
    return np.moveaxis(np.ascontiguousarray(np.moveaxis(view, -1, 0)), 0, -1)


def per_pixel_only(function):
    """Decorator: refuse an image with a channel axis; the operation is not defined band by band."""
    signature = inspect.signature(function)
    first = next(iter(signature.parameters))
    name = function.__name__

    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        value = _first(args, kwargs, first)
        if value is _MISSING:
            value = signature.bind(*args, **kwargs).arguments[first]
        if _ndim(value) == 3:
            raise ValueError(
                f"{name} is not defined band by band: {first} must be one band, a 2-D "
                f"(h, w) array, got shape {np.shape(value)}; make one band first, e.g. "
                "image.mean(axis=2), image[..., 0] or read_image(path, mode='gray')"
            )
        return function(*args, **kwargs)

    wrapper.per_pixel_only = True
    wrapper.__doc__ = _noted(function.__doc__, _ONE_BAND)
    return wrapper


def _noted(doc, note: str) -> str:
    """doc with the note as its Notes section, where numpydoc wants it (before Examples)."""
    doc = (doc or "").rstrip()
    examples = "\n    Examples\n    --------"
    if examples not in doc:
        return doc + "\n\n    " + note + "\n"
    at = doc.index(examples)
    return doc[:at] + "\n    Notes\n    -----\n    " + note + "\n" + doc[at:] + "\n    "


_NOTES = {
    2: "Colour: an (h, w, c) image runs channel by channel, each channel exactly as its\n"
    "    (h, w) call; results carry the channels on axis 2, (h, w, c) or (h, w, c, bands).",
    3: "Colour: an (h, w, c, 3) field (of a colour image) runs channel by channel, each\n"
    "    channel exactly as its (h, w, 3) call; results carry the channels on axis 2.",
}
_ONE_BAND = "Not band-wise: a colour image (h, w, c) is refused; pass one band."
