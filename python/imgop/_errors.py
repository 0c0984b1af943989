"""Library status codes turned into Python exceptions."""

from __future__ import annotations

from typing import Callable, Optional

from ._rules import STATUS, reason as _text

OK = STATUS["OK"]
FAILED = STATUS["FAILED"]
INVALID = STATUS["INVALID"]
SIZE_MISMATCH = STATUS["SIZE_MISMATCH"]
REGIONS_FAILED = STATUS["REGIONS_FAILED"]


class ImgopError(RuntimeError):
    """The library refused an operation (its status 1, or -1 for the region labellers)."""


Reason = Optional[Callable[[], Optional[str]]]


def call_text(operation: str, arguments: str) -> str:
    return f"{operation}({arguments})"


def check(status: int, operation: str, arguments: str, reason: Reason = None) -> None:
    """Raises for a status other than 0.

    operation and arguments name the call in the message; reason, called only on
    failure, returns the likely cause (or None when none is known).
    Status 2 raises ValueError, 3 ValueError, 1 and -1 ImgopError.
    """
    if status == OK:
        return
    why = reason() if reason is not None else None
    call = call_text(operation, arguments)
    if status in (INVALID, SIZE_MISMATCH):
        raise ValueError(f"{call}: {why or _text('invalid')}")
    if status in (FAILED, REGIONS_FAILED):
        raise ImgopError(f"{call} failed: {why or _text('refused')}")
    raise ImgopError(f"{call} {_text('unknown_status', status=status)}")
