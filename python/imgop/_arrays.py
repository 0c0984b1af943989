"""Conversion of array-likes to the library's buffers, and result allocation.

Inputs become aligned C-contiguous float32 (no copy when they already are;
arrays rebuilt from pickled or network buffers can be unaligned, and the
library reads floats and doubles with aligned loads). A multi-band
array (h, w, k) is passed as k planes: its bands along the last axis are copied
to planes only when they are not already planes, i.e. when the array is not
(a view of) a (k, h, w) C-contiguous block, as every multi-band result of this
package is. Results are allocated that way too.
"""

from __future__ import annotations

import functools
import inspect
import numbers
import os
import typing
from collections.abc import Sequence as AbstractSequence
from typing import Callable, Optional, Sequence, Tuple, Union

import numpy as np

from . import _bands, _rules

FLOAT = np.float32


def require_real(dtype, name: str) -> None:
    """The package's one real-number rule: booleans, integers and floats (no complex,
    strings or objects); TypeError naming `name` otherwise."""
    if np.dtype(dtype).kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, not {dtype}")


def real(value, name: str) -> np.ndarray:
    """value as a numpy array of real numbers (require_real)."""
    try:
        array = np.asarray(value)
    except ValueError as error:  # ragged nested lists
        raise ValueError(f"{name} is not a rectangular array: {error}") from None
    require_real(array.dtype, name)
    return array


def image(value, name: str = "image") -> np.ndarray:
    """A 2-D (h, w) non-empty array as C-contiguous float32."""
    array = real(value, name)
    if array.ndim != 2:
        hint = ""
        if array.ndim == 3 and array.shape[2] == 3:
            hint = "; for a colour image read it with mode='gray' or filter each band image[..., k]"
        raise ValueError(f"{name} must be 2-D (height, width), got shape {array.shape}{hint}")
    if array.size == 0:
        raise ValueError(f"{name} is empty (shape {array.shape})")
    return _aligned(array, FLOAT)


def _aligned(array: np.ndarray, dtype) -> np.ndarray:
    """array as aligned C-contiguous dtype, copied only when it is not already one."""
    return np.require(array, dtype, ["C_CONTIGUOUS", "ALIGNED"])


def bands(value, count: int, name: str) -> np.ndarray:
    """An (h, w, count) non-empty array as a C-contiguous (count, h, w) float32 block."""
    array = real(value, name)
    if array.ndim != 3 or array.shape[2] != count:
        raise ValueError(f"{name} must have shape (height, width, {count}), got {array.shape}")
    if array.size == 0:
        raise ValueError(f"{name} is empty (shape {array.shape})")
    return _aligned(np.moveaxis(array, -1, 0), FLOAT)


def kernel(value, ndim: int, name: str) -> np.ndarray:
    """A kernel of ndim dimensions as C-contiguous float64 (the library's taps are doubles)."""
    array = real(value, name)
    if array.ndim != ndim:
        raise ValueError(f"{name} must be {ndim}-D, got shape {array.shape}")
    return _aligned(array, np.float64)


def address(array: np.ndarray) -> int:
    return array.ctypes.data


def output(out: Optional[np.ndarray], shape: Tuple[int, ...], dtype=FLOAT, fill=None) -> np.ndarray:
    """out checked for shape, dtype, C-contiguity and writability, or a fresh array."""
    if out is None:
        if fill is None:
            return np.empty(shape, dtype)
        return np.full(shape, fill, dtype)
    _check_out_array(out, shape, dtype)
    if not out.flags.c_contiguous:
        raise ValueError("out must be C-contiguous")
    if fill is not None:
        out[...] = fill
    return out


def output_bands(out: Optional[np.ndarray], shape: Sequence[int]) -> np.ndarray:
    """The (k, h, w) planes of an (h, w, k) result: out's own memory, or fresh."""
    h, w, k = shape
    if out is None:
        return np.empty((k, h, w), FLOAT)
    _check_out_array(out, (h, w, k), FLOAT)
    planes = np.moveaxis(out, -1, 0)
    if not planes.flags.c_contiguous:
        raise ValueError(
            "out's bands must be contiguous planes, as in the arrays this package returns "
            "(use numpy.empty_like(result) or numpy.moveaxis(numpy.empty((k, h, w), "
            "numpy.float32), 0, -1))"
        )
    return planes


def stacked(planes: np.ndarray) -> np.ndarray:
    """The (h, w, k) view of (k, h, w) planes."""
    return np.moveaxis(planes, 0, -1)


def _check_out_array(out, shape, dtype) -> None:
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
    if out.shape != tuple(shape):
        raise ValueError(f"out has shape {out.shape}, the result has shape {tuple(shape)}")
    if out.dtype != dtype:
        raise ValueError(f"out has dtype {out.dtype}, the result is {np.dtype(dtype)}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    if not out.flags.aligned:
        raise ValueError("out is not aligned to its item size")


def image_size(array: np.ndarray) -> str:
    """'W x H image' of an image (h, w, ...), as the library names sizes."""
    return f"{array.shape[1]} x {array.shape[0]} image"


def outputs(out, h: int, w: int, bands: int):
    """The planes a library call writes and the array the caller gets back:
    one (h, w) plane returned as itself, or `bands` planes returned stacked."""
    if bands == 1:
        dest = output(out, (h, w))
        return [dest], dest
    planes = output_bands(out, (h, w, bands))
    return list(planes), stacked(planes)


def choice(table, value, what: str) -> int:
    """The library's code for a mode name, or ValueError listing the names."""
    if value not in table:
        names = ", ".join(map(repr, table))
        raise ValueError(_rules.reason("choice", what=what, names=names, value=repr(value)))
    return table[value]


# ---------------------------------------------------------------------------
# Argument checks shared by every operation


def _type_name(value) -> str:
    return type(value).__name__


def _is_real(value) -> bool:
    if isinstance(value, bool):
        return False
    if isinstance(value, numbers.Real):
        return True
    return isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "iuf"


def _is_integer(value) -> bool:
    return isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_))


def _real_check(name: str, optional: bool) -> Callable:
    def check(value) -> None:
        if (value is None and optional) or _is_real(value):
            return
        allowed = "a real number or None" if optional else "a real number"
        raise TypeError(f"{name} must be {allowed}, not {_type_name(value)} ({value!r})")

    return check


def _integer_check(name: str) -> Callable:
    def check(value) -> None:
        if not _is_integer(value):
            raise TypeError(f"{name} must be an int, not {_type_name(value)} ({value!r})")

    return check


def _text_check(name: str, optional: bool) -> Callable:
    def check(value) -> None:
        if (value is None and optional) or isinstance(value, str):
            return
        allowed = "a str or None" if optional else "a str"
        raise TypeError(f"{name} must be {allowed}, not {_type_name(value)} ({value!r})")

    return check


def _integer_or_text_check(name: str) -> Callable:
    def check(value) -> None:
        if not (_is_integer(value) or isinstance(value, str)):
            raise TypeError(f"{name} must be an int or a str, not {_type_name(value)} ({value!r})")

    return check


def _integers_check(name: str, optional: bool = False) -> Callable:
    def check(value) -> None:
        if value is None and optional:
            return
        if isinstance(value, (str, bytes)) or not isinstance(value, (AbstractSequence, np.ndarray)):
            raise TypeError(f"{name} must be a sequence of ints, not {_type_name(value)}")
        if not all(_is_integer(item) for item in value):
            raise TypeError(f"{name} must hold ints, got {tuple(value)!r}")

    return check


def _path_check(name: str) -> Callable:
    def check(value) -> None:
        if not isinstance(value, (str, bytes, os.PathLike)):
            raise TypeError(
                f"{name} must be a str, bytes or os.PathLike, not {_type_name(value)} ({value!r})"
            )

    return check


_PATH = Union[str, bytes, os.PathLike]
_NONE = type(None)


def _checker(name: str, hint) -> Optional[Callable]:
    """The type check of one parameter from its annotation (None: checked by the operation)."""
    optional = False
    arguments = typing.get_args(hint)
    if typing.get_origin(hint) is Union and len(arguments) == 2 and _NONE in arguments:
        optional = True
        hint = next(a for a in arguments if a is not _NONE)
    if hint is float:
        return _real_check(name, optional)
    if hint is int:
        return _integer_check(name)
    if hint is str:
        return _text_check(name, optional)
    if hint == Union[int, str]:
        return _integer_or_text_check(name)
    if hint == _PATH:
        return _path_check(name)
    if typing.get_origin(hint) is AbstractSequence and typing.get_args(hint) == (int,):
        return _integers_check(name, optional)
    return None  # arrays and array-likes: converted and checked by the operation


def _overlap(a: np.ndarray, b: np.ndarray) -> bool:
    """Whether a and b share memory (True when that is too hard to tell: a copy is safe)."""
    if not np.may_share_memory(a, b):
        return False
    try:
        return bool(np.shares_memory(a, b, max_work=100000))
    except np.TooHardError:
        return True


def checked(function: Callable) -> Callable:
    """Wraps an operation with the checks every operation shares.

    Scalars, mode names, paths and shapes are checked against the function's
    annotations: a wrong type raises TypeError naming the parameter. An input
    array that shares memory with out= is copied before the call, so out may
    be (or overlap) an input and the result is the same as into a fresh array.
    threads= (an int, keyword only) sets the threads of this one call (see
    imgop.set_num_threads).
    """
    signature = inspect.signature(function)
    hints = typing.get_type_hints(function)
    checks = {}
    for name in signature.parameters:
        check = _checker(name, hints.get(name))
        if check is not None:
            checks[name] = check
    names_of = _parameter_names(signature)

    @functools.wraps(function)
    def operation(*args, threads: Optional[int] = None, **kwargs):
        if threads is None:
            return checked_call(*args, **kwargs)
        with _bands.threads(threads):
            return checked_call(*args, **kwargs)

    def checked_call(*args, **kwargs):
        names = names_of(args, kwargs)
        if names is None:
            return bound_call(signature.bind(*args, **kwargs))
        values = args + tuple(kwargs.values())
        for name, value in zip(names, values):
            if name in checks:
                checks[name](value)
        out = values[names.index("out")] if "out" in names else None
        if isinstance(out, np.ndarray) and any(
            name != "out" and isinstance(value, np.ndarray) and _overlap(value, out)
            for name, value in zip(names, values)
        ):
            return bound_call(signature.bind(*args, **kwargs))  # copies what out overlaps
        return function(*args, **kwargs)

    def bound_call(bound):
        for name, value in bound.arguments.items():
            if name in checks:
                checks[name](value)
        out = bound.arguments.get("out")
        if isinstance(out, np.ndarray):
            for name, value in bound.arguments.items():
                if name != "out" and isinstance(value, np.ndarray) and _overlap(value, out):
                    bound.arguments[name] = value.copy()
        return function(*bound.args, **bound.kwargs)

    return operation


_PLAIN = (inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY)


def _parameter_names(signature: inspect.Signature) -> Callable:
    """names_of(args, kwargs): the parameter of every argument, positional ones first, as
    signature.bind would place them; None where the call is for signature.bind to take
    (a signature with *args or **kwargs, or a call it refuses). The first call of each
    shape (number of positional arguments, keyword names in order) binds; later ones of
    that shape look the names up."""
    parameters = list(signature.parameters)
    if any(p.kind not in _PLAIN for p in signature.parameters.values()):
        return lambda args, kwargs: None
    shapes: dict = {}

    def names_of(args, kwargs):
        shape = (len(args), *kwargs)
        names = shapes.get(shape)
        if names is None:
            try:
                signature.bind(*args, **kwargs)
            except TypeError:
                return None
            names = shapes[shape] = tuple(parameters[: len(args)]) + tuple(kwargs)
        return names

    return names_of
