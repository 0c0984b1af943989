"""The batch command: one imgop operation applied to many image files in parallel.

    python3 -m imgop gaussian-smoothing --scale 2 photos/*.png --out smoothed/

Every operation of the package that takes an image is a sub-command; its
options are generated from the function's signature and docstring. Files run
in parallel on threads (the library releases the GIL), on processes, or on a
dask.distributed cluster (--scheduler ADDRESS). A file that fails is reported
with its reason and the others go on; the exit status is 1 when any failed.

Results keep their values: pictures (smoothing, sharpening, diffusion,
geometry, disc morphology) are written in the input's format and sample type,
other results as float TIFF, unless --format names another format;
--rescale maps each result's range to 0..255. Colour files run channel by
channel through the package's colour path.

The whole plan is checked before anything is written: an input whose result
(any of its band files) would replace an input file or another input's result
is refused. Every result is written to a temporary file in a hidden folder
inside the output folder, read back, and put in place only when complete
(by write_image's target table), so a failure (a full disk, say) leaves
nothing partial. SIGINT and
SIGTERM stop the run: no new file starts, the temporaries are removed, one
line says how many files were written, and the exit status is 128 + the
signal's number (130, 143).
"""

from __future__ import annotations

import argparse
import concurrent.futures as cf
import errno
import inspect
import os
import re
import signal
import sys
import textwrap
import threading
import time
from pathlib import Path
from typing import Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np

import imgop
from imgop import _bands, _replace, _rules
from imgop._progress import progress
from imgop.files import FLOAT_EXTENSIONS

# Functions that take an image but whose result is no image file.
NOT_COMMANDS = {"fourier_transform"}

# First parameter names of the functions that take an image.
IMAGE_PARAMETERS = {"image"}

SKIPPED_PARAMETERS = {"out"}

# Operations whose result has several bands, one file each (NAME-0.EXT, ...);
# every other operation gives one file per input.
RESULT_BANDS = {
    "gaussian_gradient": 2,
    "hessian_matrix_of_gaussian": 3,
    "structure_tensor": 3,
    "boundary_tensor": 3,
    "boundary_tensor1": 3,
    "gradient_energy_tensor": 3,
}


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
    """'int', 'float', 'str', 'ints' or 'numbers' (a comma-separated list, rows split by ';')."""
    text = _annotation_text(parameter).replace("builtins.", "")
    if text.startswith("Optional[") and text.endswith("]"):
        text = text[len("Optional[") : -1]
    if text in ("int", "float", "str"):
        return text
    if re.search(r"Sequence\[int\]", text):
        return "ints"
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
    try:
        values = [[float(v) for v in row.split(",") if v.strip()] for row in rows]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of numbers: {text!r}") from None
    if not values or any(len(row) != len(values[0]) for row in values):
        raise argparse.ArgumentTypeError(f"not a list of numbers: {text!r}")
    return values[0] if len(values) == 1 else values


def parse_ints(text: str) -> List[int]:
    """'10,20' -> [10, 20]."""
    try:
        return [int(v) for v in text.split(",") if v.strip()]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of whole numbers: {text!r}") from None


PARSERS = {"int": int, "float": float, "str": str, "ints": parse_ints, "numbers": parse_numbers}

METAVARS = {"int": "INT", "float": "FLOAT", "str": "TEXT", "ints": "N,N", "numbers": "N,N,..."}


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


def _section(function: Callable, title: str) -> List[str]:
    """The lines of one numpydoc section of the docstring ("Parameters", ...)."""
    lines = (inspect.getdoc(function) or "").splitlines()
    for at in range(len(lines) - 1):
        if lines[at].strip() == title and set(lines[at + 1].strip()) == {"-"}:
            end = at + 2
            while end < len(lines) and not (
                end + 1 < len(lines)
                and lines[end].strip()
                and not lines[end].startswith(" ")
                and set(lines[end + 1].strip()) == {"-"}
            ):
                end += 1
            return lines[at + 2 : end]
    return []


def parameter_texts(function: Callable) -> Dict[str, str]:
    """name -> its description, from the docstring's Parameters section."""
    found: Dict[str, str] = {}
    names: List[str] = []
    for line in _section(function, "Parameters"):
        if line and not line.startswith(" "):
            names = [name.strip() for name in line.split(" : ")[0].split(",")]
            found.update((name, "") for name in names)
        elif line.strip():
            for name in names:
                found[name] = f"{found[name]} {line.strip()}".strip()
    return found


def usage_line(command: str, function: Callable) -> str:
    parts = [command]
    for p in parameters(function):
        option = f"--{command_name(p.name)} {METAVARS[parameter_kind(p)]}"
        parts.append(option if p.default is inspect.Parameter.empty else f"[{option}]")
    return " ".join(parts)


def result_bands(operation: str) -> int:
    return RESULT_BANDS.get(operation, 1)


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
        "--tiled",
        action="store_true",
        help="one image larger than memory (TIFF or zarr), chunk by chunk into the zarr --out, "
        "which must not exist yet (it is never replaced) and may not hold or be the input",
    )
    common.add_argument(
        "--workers",
        type=int,
        default=_bands.available_cpus(),
        metavar="N",
        help="threads or processes, one library thread each (default: the CPUs this "
        "process may run on)",
    )
    return common


def versions() -> str:
    """'imgop PACKAGE, libimgop VERSION (FILE)', or why no library loads."""
    try:
        info = imgop.library_info()
        library = f"libimgop {info.version or 'of unknown version'} ({info.file})"
    except imgop.LibraryNotFoundError as error:
        library = f"libimgop not loaded: {_one_line(str(error))}"
    return f"imgop {imgop.__version__}, {library}"


class _Version(argparse.Action):
    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(
            option_strings, dest, nargs=0, help="print the package's and the library's versions"
        )

    def __call__(self, parser, namespace, values, option_string=None):
        print(versions())
        parser.exit()


def _description(command: str, function: Callable) -> str:
    """What the command does to each FILE and what it writes, for its --help."""
    name = function.__name__
    bands = result_bands(name)
    if name in PICTURES:
        written = "Writes one image per FILE into --out, in the FILE's format and sample type"
    elif bands > 1:
        written = (
            f"Writes {bands} float32 TIFF files per FILE into --out, one per band "
            f"({'x, y' if bands == 2 else 'xx, xy, yy'}): NAME-0.tif to NAME-{bands - 1}.tif"
        )
    else:
        written = "Writes one float32 TIFF per FILE into --out"
    written += "; with --tiled, one zarr array at --out."
    if getattr(function, "per_pixel_only", False):
        colour = "A colour FILE runs on its gray mean (r + g + b) / 3."
    else:
        colour = "A colour FILE runs channel by channel."
    text = (
        f"{written} {colour} --format names another format, --rescale maps each result to 0..255."
    )
    return "\n\n".join(textwrap.fill(part, 78) for part in (summary(function), text))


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
    parser.add_argument("--version", action=_Version)
    commands = parser.add_subparsers(dest="operation", metavar="OPERATION", required=True)
    common = _common_options()
    for command, function in found.items():
        sub = commands.add_parser(
            command,
            parents=[common],
            help=summary(function),
            description=_description(command, function),
            formatter_class=argparse.RawDescriptionHelpFormatter,
        )
        texts = parameter_texts(function)
        for p in parameters(function):
            kind = parameter_kind(p)
            required = p.default is inspect.Parameter.empty
            text = texts.get(p.name, "")
            default = "required" if required else f"default: {p.default!r}"
            sub.add_argument(
                f"--{command_name(p.name)}",
                dest=p.name,
                type=PARSERS[kind],
                required=required,
                default=None if required else p.default,
                metavar=METAVARS[kind],
                help=f"{text} ({default})" if text else default,
            )
    return parser


# ---------------------------------------------------------------------------
# One file (run by a worker: a thread, a process or a cluster worker)

# Set by SIGINT or SIGTERM: workers in this process start no new file.
_stopping = threading.Event()
NOT_STARTED = "not started: the run was interrupted"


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


def _band_results(result, image_ndim: int = 2) -> List[np.ndarray]:
    """A result as the files to write: itself, or one array per band of a multi-band result
    (one more axis than the image had)."""
    if isinstance(result, tuple):  # (labels, count)
        result = result[0]
    result = np.asarray(result)
    if result.ndim == image_ndim:
        return [result]
    return [result[..., band] for band in range(result.shape[-1])]


def apply(function: Callable, image: np.ndarray, params: Dict) -> List[np.ndarray]:
    """The operation's results to write (a colour image runs channel by channel in the
    operation itself). Files run side by side, so each runs on one thread."""
    with _bands.threads(1):
        return _band_results(function(image, **params), image.ndim)


def stored(operation: str, result: np.ndarray, sample_type, target: Path, named: bool):
    """A picture result in the input's sample type (rounded, clipped), unless a float format
    was named with --format; any other result as it is (write_image keeps or rounds it)."""
    form = imgop.files.FORMATS.get(target.suffix[1:].lower())
    if operation not in PICTURES or form is None or (named and form.floats):
        return result
    return imgop.files.fit_samples(result, sample_type, f"imgop: {target.name}")


def output_paths(target: Path, bands: int) -> List[Path]:
    if bands == 1:
        return [target]
    return [target.with_name(f"{target.stem}-{band}{target.suffix}") for band in range(bands)]


def _write_failure_cause(path: str) -> str:
    """Why writing into path's folder may have failed: a full disk or a file size limit."""
    try:
        import resource

        limit = resource.getrlimit(resource.RLIMIT_FSIZE)[0]
        if limit != resource.RLIM_INFINITY:
            return f"the file size limit (ulimit -f) is {limit} bytes"
    except (ImportError, OSError, ValueError):
        pass
    try:
        if os.statvfs(os.path.dirname(path)).f_bavail == 0:
            return "no space left on the device"
    except OSError:
        pass
    return "the write failed"


def _complete(path: str, result: np.ndarray) -> bool:
    """Whether the file at path reads back whole (bit for bit for the float formats)."""
    try:
        back = imgop.read_image(path)
    except (imgop.ImgopError, OSError, ValueError):
        return False
    if back.shape != result.shape:
        return False
    if Path(path).suffix[1:].lower() in FLOAT_EXTENSIONS:
        return bool(np.array_equal(back, result, equal_nan=True))
    return True


def _written(target: str, result: np.ndarray, rescale: bool, within: str):
    """The result made whole beside its target and read back: (Replacement, None), or
    (None, the reason of a failure, naming the target)."""
    try:
        pending = imgop.files.write_pending(target, result, rescale, within)
    except (imgop.ImgopError, OSError) as error:
        return None, f"{error} ({_write_failure_cause(within)})"
    if not _complete(pending.path, result):
        pending.discard()
        return None, f"{target}: the written file is incomplete ({_write_failure_cause(within)})"
    return pending, None


def process_file(
    operation: str,
    params: Dict,
    source: str,
    targets: List[str],
    within: str,
    rescale: bool = False,
    named: bool = False,
):
    """Reads, filters and makes one file's results whole beside their targets.

    within: the run's folder of temporaries; rescale: map each result's range to 0..255;
    named: the format was named with --format.
    Returns (reason, pending): reason None and a Replacement per target to commit, or
    the reason of the failure (nothing left behind), or NOT_STARTED after SIGINT or SIGTERM.
    """
    pending: List = []

    def failed(reason):
        for made in pending:
            made.discard()
        return reason, []

    if _stopping.is_set():
        return NOT_STARTED, []
    try:
        function = getattr(imgop, operation)
        one_band = getattr(function, "per_pixel_only", False)
        image = imgop.read_image(source, mode="gray" if one_band else None)
        results = apply(function, image, params)
        if len(results) != len(targets):
            return f"{len(results)} result bands, {len(targets)} planned", []
        for result, target in zip(results, targets):
            if _stopping.is_set():
                return failed(NOT_STARTED)
            samples = (
                result if rescale else stored(operation, result, image.dtype, Path(target), named)
            )
            made, reason = _written(target, samples, rescale, within)
            if reason is not None:
                return failed(reason)
            pending.append(made)
        return None, pending
    except Exception as error:  # every failure is reported per file
        return failed(str(error) or type(error).__name__)


# ---------------------------------------------------------------------------
# The plan


def _identity(path) -> Optional[Tuple[int, int]]:
    try:
        status = os.stat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def plan_outputs(
    files: Sequence[str],
    out: Path,
    extension: Optional[str],
    bands: int = 1,
    default: Optional[str] = None,
) -> Tuple[Dict[str, List[str]], Dict[str, str]]:
    """({input: its output files}, {input: reason}) for the whole run, before anything is written.

    extension: the one named with --format; default: the one otherwise (None: the input's).

    An input is refused when one of its outputs is an input file (the same
    resolved path or the same file, hard links included) or the output of an
    input listed before it.
    """
    inputs = {}
    for source in files:
        inputs.setdefault(os.path.realpath(source), source)
        identity = _identity(source)
        if identity is not None:
            inputs.setdefault(identity, source)
    targets, refused, taken = {}, {}, {}
    for source in files:
        chosen = extension or default
        suffix = "." + chosen.lstrip(".") if chosen else Path(source).suffix
        paths = output_paths(out / (Path(source).stem + suffix), bands)
        reason = None
        for path in paths:
            real, identity = os.path.realpath(path), _identity(path)
            overwritten = inputs.get(real) or (identity is not None and inputs.get(identity))
            if overwritten:
                reason = f"its result {path} would overwrite an input file ({overwritten})"
            elif real in taken:
                reason = f"its result {path} is also the result of {taken[real]}"
            if reason:
                break
        if reason:
            refused[source] = reason
            continue
        for path in paths:
            taken[os.path.realpath(path)] = source
        targets[source] = [str(path) for path in paths]
    return targets, refused


# ---------------------------------------------------------------------------
# Many files


def _worker_signals() -> None:
    """Process workers: the main process alone answers SIGINT (a terminal sends it to all),
    and SIGTERM ends a worker (it inherits the main process's handler otherwise)."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def _executor(scheduler: str, workers: int):
    """(executor, closer) for 'threads', 'processes' or a distributed scheduler address."""
    if scheduler == "threads":
        pool = cf.ThreadPoolExecutor(max_workers=workers)
        return pool, pool.shutdown
    if scheduler == "processes":
        pool = cf.ProcessPoolExecutor(max_workers=workers, initializer=_worker_signals)
        return pool, pool.shutdown
    from distributed import Client

    client = Client(scheduler)
    return client.get_executor(pure=False), client.close


def _abandon(executor, close) -> None:
    """After a signal: queued files never start; process workers are ended."""
    processes = list((getattr(executor, "_processes", None) or {}).values())  # gone after shutdown
    try:
        executor.shutdown(wait=False, cancel_futures=True)
    except TypeError:  # an executor without cancel_futures
        executor.shutdown(wait=False)
    for process in processes:
        process.terminate()
    if not isinstance(executor, (cf.ThreadPoolExecutor, cf.ProcessPoolExecutor)):
        try:
            close()
        except Exception:  # the cluster may be gone already
            pass


def _report(bar, message: str) -> None:
    if bar is not None:
        bar.write(message, file=sys.stderr)
    else:
        print(message, file=sys.stderr)


def _one_line(text: str) -> str:
    """A message of several lines as one: 'a:' joins its next line, others are split by ';'."""
    text = re.sub(r":[ \t]*\n\s*", ": ", text.strip())
    return "; ".join(line.strip() for line in text.splitlines() if line.strip())


class _Signals:
    """Records the first SIGINT or SIGTERM during a run (later ones are ignored)."""

    def __init__(self):
        self.number: Optional[int] = None
        self._previous = {}

    def _handle(self, number, frame) -> None:
        if self.number is None:
            self.number = number
            _stopping.set()

    def __enter__(self):
        for number in (signal.SIGINT, signal.SIGTERM):
            self._previous[number] = signal.signal(number, self._handle)
        return self

    def __exit__(self, *exc) -> None:
        for number, handler in self._previous.items():
            signal.signal(number, handler)


def _commit(pending: List) -> Optional[str]:
    """Puts complete results into place; the reason of a failure, or None."""
    for done, made in enumerate(pending):
        try:
            made.commit()
        except imgop.ImgopError as error:
            for rest in pending[done + 1 :]:
                rest.discard()
            return f"cannot put the result {made.target} in place: {error}"
    return None


def _library_problem() -> Optional[str]:
    try:
        imgop.library()
    except imgop.LibraryNotFoundError as error:
        return _one_line(str(error))
    return None


def _folder_problem(out: Path) -> Optional[str]:
    """Why out cannot be the output folder (created when missing), or None."""
    if os.path.islink(out) and not out.exists():
        try:
            os.stat(out)
        except OSError as error:
            if error.errno == errno.ELOOP:
                return f"--out {out}: {_rules.reason('link_loop')}"
        return f"--out {out} is a symbolic link to a missing folder ({os.readlink(out)})"
    try:
        if out.exists() and not out.is_dir():
            return f"--out {out} is an existing file, not a folder"
        out.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        if error.errno == errno.ELOOP:
            return f"--out {out}: {_rules.reason('link_loop')}"
        return f"cannot create --out {out}: {error.strerror or error}"
    return None


def run(args) -> int:
    operation = args.operation.replace("-", "_")
    params = {p.name: getattr(args, p.name) for p in parameters(getattr(imgop, operation))}
    problem = _library_problem()
    if problem:
        print(f"imgop: {problem}", file=sys.stderr)
        return 1
    if args.tiled:
        from imgop import _tiled

        return _tiled.run(args, operation, params)
    out = Path(args.out)
    problem = _folder_problem(out)
    if problem:
        print(f"imgop: {problem}", file=sys.stderr)
        return 2
    default = None if operation in PICTURES else "tif"
    targets, failed = plan_outputs(args.files, out, args.format, result_bands(operation), default)
    for source, reason in failed.items():
        print(f"imgop: {source}: {reason}", file=sys.stderr)
    started = time.perf_counter()
    written = 0
    try:
        temporary_folder = _replace.private_folder(str(out))
    except imgop.ImgopError as error:
        print(f"imgop: --out {out}: {error}", file=sys.stderr)
        return 2
    with _Signals() as signals:
        executor, close = _executor(args.scheduler, max(1, args.workers))
        bar = progress(len(targets))
        try:
            futures = {}
            for source, paths in targets.items():
                future = executor.submit(
                    process_file,
                    operation,
                    params,
                    source,
                    paths,
                    temporary_folder,
                    args.rescale,
                    bool(args.format),
                )
                futures[future] = source
                if signals.number is not None:
                    break
            pending = set(futures)
            while pending and signals.number is None:
                done, pending = cf.wait(pending, timeout=0.1, return_when=cf.FIRST_COMPLETED)
                for future in done:
                    source = futures[future]
                    try:
                        reason, results = future.result()
                    except Exception as error:  # a worker lost, a task not sent
                        reason, results = f"{type(error).__name__}: {error}", []
                    if reason == NOT_STARTED:
                        continue
                    reason = reason or _commit(results)
                    if reason is not None:
                        failed[source] = reason
                        _report(bar, f"imgop: {source}: {reason}")
                    else:
                        written += 1
                    if bar is not None:
                        bar.update(1)
        finally:
            if bar is not None:
                bar.close()
            if signals.number is not None:
                _abandon(executor, close)
            else:
                close()
            _replace.remove_folder(temporary_folder)
    total = len(args.files)
    elapsed = time.perf_counter() - started
    if signals.number is not None:
        name = signal.Signals(signals.number).name
        print(
            f"imgop {args.operation}: interrupted by {name}: {written} of {total} files "
            f"written to {out} ({elapsed:.1f} s)",
            file=sys.stderr,
        )
        sys.stderr.flush()
        sys.stdout.flush()
        os._exit(128 + signals.number)  # worker threads may still be inside a library call
    print(
        f"imgop {args.operation}: {written} of {total} files written to {out}, "
        f"{len(failed)} failed ({elapsed:.1f} s)",
        file=sys.stderr,
    )
    return 1 if failed else 0


def main(argv: Optional[Sequence[str]] = None) -> int:
    try:
        args = build_parser().parse_args(argv)
        return run(args)
    except KeyboardInterrupt:  # before the run's own handlers are in place
        print("imgop: interrupted before any file was started", file=sys.stderr)
        return 128 + signal.SIGINT
