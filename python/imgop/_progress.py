"""The progress bar of the batch command and its tiled mode."""

from __future__ import annotations

import sys


def progress(total: int, unit: str = "file"):
    """A tqdm bar on stderr when it is a terminal (None without tqdm)."""
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=total, unit=unit, disable=not sys.stderr.isatty(), file=sys.stderr)
