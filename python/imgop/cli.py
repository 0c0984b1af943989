"""The batch command: one imgop operation applied to many image files in parallel.

    python3 -m imgop gaussian-smoothing --scale 2 photos/*.png --out smoothed/

Every operation of the package that takes an image is a sub-command; its
options are generated from the function's signature and docstring. Files run
in parallel on threads (the library releases the GIL), on processes, or on a
dask.distributed cluster (--scheduler ADDRESS). A file that fails is reported
with its reason and the others go on; the exit status is 1 when any failed.
An output that would replace an input file is refused.
"""

from __future__ import annotations

import argparse
import concurrent.futures as cf
import inspect
import os
import sys
import time
from pathlib import Path
from typing import Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np

import imgop

# Functions that take an image but whose result is no image file.
NOT_COMMANDS = {"fourier_transform"}

# First parameter names of the functions that take an image.
IMAGE_PARAMETERS = {"image"}

SKIPPED_PARAMETERS = {"out"}


# ---------------------------------------------------------------------------
# Operations and their parameters, read off the package's functions


def command_name(function_name: str) -> str:
    return function_name.replace("_", "-")


def operations() -> Dict[str, Callable]:
    """command name -> function, for every function of the package taking an image first."""
    found = {}
    for name in sorted(imgop.__all__):
        function = getattr(imgop, name)
        if not inspect.isfunction(function) or name in NOT_COMMANDS:
            continue
        parameters = list(inspect.signature(function).parameters)
        if parameters and parameters[0] in IMAGE_PARAMETERS:
            found[command_name(name)] = function
    return found


def _annotation_text(parameter: inspect.Parameter) -> str:
    annotation = parameter.annotation
    if annotation is inspect.Parameter.empty:
        return ""
    return (
        annotation
        if isinstance(annotation, str)
        else getattr(annotation, "__name__", str(annotation))
    )


def parameter_kind(parameter: inspect.Parameter) -> str:
    """'int', 'float', 'str' or 'numbers' (a comma-separated list, rows split by ';')."""
    text = _annotation_text(parameter).replace("builtins.", "")
    if text.startswith("Optional[") and text.endswith("]"):
        text = text[len("Optional[") : -1]
    if text in ("int", "float", "str"):
        return text
    default = parameter.default
    for kind in (int, float, str):
        if type(default) is kind:
            return kind.__name__
    return "numbers"


def parse_numbers(text: str):
    """'1,2,3' -> [1.0, 2.0, 3.0], '1,2;3,4' -> [[1.0, 2.0], [3.0, 4.0]] (rows split by ';').

    Lists rather than arrays: they travel to cluster workers as plain values.
    """
    rows = [row for row in text.split(";") if row.strip()]
    values = [[float(v) for v in row.split(",") if v.strip()] for row in rows]
    if not values or any(len(row) != len(values[0]) for row in values):
        raise argparse.ArgumentTypeError(f"not a list of numbers: {text!r}")
    return values[0] if len(values) == 1 else values


PARSERS = {"int": int, "float": float, "str": str, "numbers": parse_numbers}

METAVARS = {"int": "INT", "float": "FLOAT", "str": "TEXT", "numbers": "N,N,..."}


def parameters(function: Callable) -> List[inspect.Parameter]:
    """The operation's parameters after the image, without out."""
    listed = list(inspect.signature(function).parameters.values())[1:]
    return [
        p
        for p in listed
        if p.name not in SKIPPED_PARAMETERS and p.kind is not inspect.Parameter.VAR_KEYWORD
    ]


def summary(function: Callable) -> str:
    lines = (function.__doc__ or "").strip().splitlines()
    return lines[0] if lines else ""


def usage_line(command: str, function: Callable) -> str:
    parts = [command]
    for p in parameters(function):
        option = f"--{command_name(p.name)} {METAVARS[parameter_kind(p)]}"
        parts.append(option if p.default is inspect.Parameter.empty else f"[{option}]")
    return " ".join(parts)


# ---------------------------------------------------------------------------
# Argument parsing


def _common_options() -> argparse.ArgumentParser:
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("files", nargs="+", metavar="FILE", help="input image files")
    common.add_argument(
        "--out",
        required=True,
        metavar="DIR",
        help="folder for the results (created if missing)",
    )
    common.add_argument(
        "--format",
        metavar="EXT",
        help="extension (and so format) of the results; default: the input's for pictures "
        "(smoothing, sharpening, diffusion, geometry, disc morphology), tif for the others",
    )
    common.add_argument(
        "--rescale",
        action="store_true",
        help="map each result's range to 0..255 (the library's export) instead of keeping values",
    )
    common.add_argument(
        "--scheduler",
        default="threads",
        metavar="WHERE",
        help="'threads' (default), 'processes', or the address of a dask.distributed scheduler",
    )
    common.add_argument(
        "--workers",
        type=int,
        default=os.cpu_count() or 1,
        metavar="N",
        help="threads or processes (default: all cores)",
    )
    return common


def build_parser() -> argparse.ArgumentParser:
    found = operations()
    listing = "\n".join(f"  {usage_line(c, f)}\n      {summary(f)}" for c, f in found.items())
    parser = argparse.ArgumentParser(
        prog="imgop",
        description="Apply one imgop operation to many image files in parallel.",
        epilog="operations and their parameters:\n"
        + listing
        + "\n\nresults keep their values: pictures (smoothing, sharpening, diffusion, geometry,\n"
        + "disc morphology) are written in the input's format and sample type (an 8-bit photo\n"
        + "gives an 8-bit photo), other results as float TIFF; --format names another format\n"
        + "(integer formats get rounded, clipped samples), --rescale maps each result's range\n"
        + "to 0..255. Colour files run channel by channel (edges, labels and distances on\n"
        + "their gray mean). Multi-band results are written as one file per band, NAME-0.EXT,\n"
        + "NAME-1.EXT, ... in the package's band order; lists of numbers are written 1,2,3\n"
        + "(rows of a matrix separated by ';').\n\nexample:\n"
        + "  imgop gaussian-smoothing --scale 2 photos/*.png --out smoothed/",
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    commands = parser.add_subparsers(dest="operation", metavar="OPERATION", required=True)
    common = _common_options()
    for command, function in found.items():
        sub = commands.add_parser(
            command,
            parents=[common],
            help=summary(function),
            description=inspect.getdoc(function),
            formatter_class=argparse.RawDescriptionHelpFormatter,
        )
        for p in parameters(function):
            kind = parameter_kind(p)
            required = p.default is inspect.Parameter.empty
            sub.add_argument(
                f"--{command_name(p.name)}",
                dest=p.name,
                type=PARSERS[kind],
                required=required,
                default=None if required else p.default,
                metavar=METAVARS[kind],
                help="required" if required else f"default: {p.default!r}",
            )
    return parser


# ---------------------------------------------------------------------------
# One file


# Operations whose results are pictures of the input's kind: by default written in the
# input's format and sample type (an 8-bit photo gives an 8-bit photo). The others
# (derivatives, tensors, distances, labels, edge marks, convolutions) default to float TIFF.
PICTURES = {
    "gaussian_smoothing",
    "simple_sharpening",
    "gaussian_sharpening",
    "nonlinear_diffusion",
    "resize",
    "rotate",
    "affine_warp",
    "reflect",
    "disc_erosion",
    "disc_dilation",
}


def apply(function: Callable, image: np.ndarray, params: Dict) -> List[np.ndarray]:
    """The operation's result as the files to write: one array, or one per band of a
    multi-band result (a colour image runs channel by channel in the operation itself)."""
    result = function(image, **params)
    if isinstance(result, tuple):  # (labels, count)
        result = result[0]
    result = np.asarray(result)
    if result.ndim == image.ndim:
        return [result]
    return [result[..., band] for band in range(result.shape[-1])]


def stored(operation: str, result: np.ndarray, sample_type, path: Path, named: bool):
    """A picture result in the input's sample type (rounded, clipped), unless a float format
    was named with --format; any other result as it is (write_image keeps or rounds it)."""
    form = imgop.files.FORMATS.get(path.suffix[1:].lower())
    if operation not in PICTURES or form is None or (named and form.floats):
        return result
    return imgop.files.fit_samples(result, sample_type, f"imgop: {path.name}")


def output_paths(target: Path, bands: int) -> List[Path]:
    if bands == 1:
        return [target]
    return [target.with_name(f"{target.stem}-{band}{target.suffix}") for band in range(bands)]


def process_file(
    operation: str, params: Dict, source: str, target: str, rescale=False, named=False
) -> Optional[str]:
    """Reads, filters and writes one file; the reason of the failure, or None.

    rescale: map the results' range to 0..255; named: the format was named with --format."""
    try:
        function = getattr(imgop, operation)
        one_band = getattr(function, "per_pixel_only", False)
        image = imgop.read_image(source, mode="gray" if one_band else None)
        results = apply(function, image, params)
        for result, path in zip(results, output_paths(Path(target), len(results))):
            if os.path.lexists(path) and os.path.samefile(path, source):
                return f"{path} is the input file itself"
            samples = stored(operation, result, image.dtype, path, named)
            imgop.write_image(str(path), samples, rescale=rescale)
        return None
    except Exception as error:  # every failure is reported per file
        return str(error) or type(error).__name__


# ---------------------------------------------------------------------------
# Many files


def plan_outputs(
    files: Sequence[str], out: Path, extension: Optional[str], default: Optional[str] = None
) -> Tuple[Dict, Dict]:
    """({input: output}, {input: reason}) with outputs that are inputs or collide refused.

    extension: the one named with --format; default: the one otherwise (None: the input's)."""
    inputs = {os.path.realpath(f) for f in files}
    targets, refused, taken = {}, {}, {}
    for source in files:
        chosen = extension or default
        suffix = "." + chosen.lstrip(".") if chosen else Path(source).suffix
        target = out / (Path(source).stem + suffix)
        real = os.path.realpath(target)
        if real in inputs:
            refused[source] = f"its result {target} would overwrite an input file"
        elif real in taken:
            refused[source] = f"its result {target} is also the result of {taken[real]}"
        else:
            taken[real] = source
            targets[source] = str(target)
    return targets, refused


def _executor(scheduler: str, workers: int):
    """(executor, closer) for 'threads', 'processes' or a distributed scheduler address."""
    if scheduler == "threads":
        pool = cf.ThreadPoolExecutor(max_workers=workers)
        return pool, pool.shutdown
    if scheduler == "processes":
        pool = cf.ProcessPoolExecutor(max_workers=workers)
        return pool, pool.shutdown
    from distributed import Client

    client = Client(scheduler)
    return client.get_executor(pure=False), client.close


def _progress(total: int):
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=total, unit="file", disable=not sys.stderr.isatty(), file=sys.stderr)


def _report(bar, message: str) -> None:
    if bar is not None:
        bar.write(message, file=sys.stderr)
    else:
        print(message, file=sys.stderr)


def run(args) -> int:
    operation = args.operation.replace("-", "_")
    params = {p.name: getattr(args, p.name) for p in parameters(getattr(imgop, operation))}
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    default = None if operation in PICTURES else "tif"
    targets, failed = plan_outputs(args.files, out, args.format, default)
    for source, reason in failed.items():
        print(f"imgop: {source}: {reason}", file=sys.stderr)
    started = time.perf_counter()
    executor, close = _executor(args.scheduler, max(1, args.workers))
    bar = _progress(len(targets))
    try:
        futures = {
            executor.submit(
                process_file, operation, params, source, target, args.rescale, bool(args.format)
            ): source
            for source, target in targets.items()
        }
        for future in cf.as_completed(futures):
            source = futures[future]
            try:
                reason = future.result()
            except Exception as error:  # a worker lost, a task not sent
                reason = f"{type(error).__name__}: {error}"
            if reason is not None:
                failed[source] = reason
                _report(bar, f"imgop: {source}: {reason}")
            if bar is not None:
                bar.update(1)
    finally:
        if bar is not None:
            bar.close()
        close()
    total = len(args.files)
    elapsed = time.perf_counter() - started
    print(
        f"imgop {args.operation}: {total - len(failed)} of {total} files written to {out}, "
        f"{len(failed)} failed ({elapsed:.1f} s)",
        file=sys.stderr,
    )
    return 1 if failed else 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = build_parser().parse_args(argv)
    return run(args)
