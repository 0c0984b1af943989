"""Opens the built documentation in headless Chromium and checks what it shows.

    python3 tests/docs/check_site.py build/docs/html build/docs

For the index, a gallery page and a reference page: every image loaded with a
natural width above 0 (none broken) and at least one image on the page; a
screenshot of the index and of the gallery page (into the second folder) that is
not blank; the search page finding an operation by name.
"""

from __future__ import annotations

import json
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from matplotlib import image as pictures

PAGES = ["index.html", "gallery/filtering.html", "reference/filtering.html"]
SCREENSHOTS = {
    "index.html": "screenshot-index.png",
    "gallery/filtering.html": "screenshot-gallery.png",
}
PROBE = """<script>
window.addEventListener("load", () => setTimeout(() => {
  const images = [...document.images];
  const broken = images.filter((i) => !(i.complete && i.naturalWidth > 0)).map((i) => i.src);
  const report = document.createElement("pre");
  report.id = "imgcheck";
  report.textContent = JSON.stringify({ count: images.length, broken });
  document.body.appendChild(report);
}, 100));
</script>
"""


def chromium(*arguments: str) -> str:
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        raise SystemExit("chromium is not installed (bash scripts/deps.sh @docs)")
    with tempfile.TemporaryDirectory() as profile:
        done = subprocess.run(
            [
                browser,
                "--headless",
                "--no-sandbox",
                "--disable-gpu",
                "--hide-scrollbars",
                f"--user-data-dir={profile}",
                "--allow-file-access-from-files",
                "--virtual-time-budget=15000",
                *arguments,
            ],
            capture_output=True,
            text=True,
            timeout=120,
        )
    if done.returncode != 0:
        raise SystemExit(f"chromium failed: {done.stderr[-2000:]}")
    return done.stdout


def images_of(page: Path) -> dict:
    """{count, broken} of the page's images, measured in the browser."""
    probe = page.with_name(page.stem + ".imgcheck.html")
    probe.write_text(page.read_text().replace("</body>", PROBE + "</body>"))
    try:
        dom = chromium("--dump-dom", probe.as_uri())
    finally:
        probe.unlink()
    found = re.search(r'<pre id="imgcheck">(.*?)</pre>', dom, re.S)
    if not found:
        raise AssertionError(f"{page}: the page did not finish loading")
    return json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))


def not_blank(screenshot: Path) -> None:
    pixels = pictures.imread(screenshot)[..., :3]
    gray = pixels.mean(axis=2)
    assert gray.std() > 0.05, f"{screenshot}: nearly uniform (std {gray.std():.3f})"
    # Pictures, not only text on white: a good share of pixels in mid tones or colour.
    coloured = (np.ptp(pixels, axis=2) > 0.15) | ((gray > 0.15) & (gray < 0.85))
    assert coloured.mean() > 0.02, f"{screenshot}: {coloured.mean():.1%} pixels of picture"


def main() -> int:
    html, shots = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    failures = []
    for name in PAGES:
        report = images_of(html / name)
        print(f"{name}: {report['count']} images, {len(report['broken'])} broken")
        if report["count"] == 0 or report["broken"]:
            failures.append(f"{name}: {report}")
    for name, shot in SCREENSHOTS.items():
        chromium(f"--screenshot={shots / shot}", "--window-size=1280,1600", (html / name).as_uri())
        try:
            not_blank(shots / shot)
            print(f"{name}: screenshot {shots / shot}")
        except AssertionError as problem:
            failures.append(str(problem))
    dom = chromium("--dump-dom", (html / "search.html").as_uri() + "?q=hourglass_filter")
    if "reference/tensors.html" not in dom:
        failures.append("search.html?q=hourglass_filter does not list reference/tensors.html")
    else:
        print("search: hourglass_filter found in reference/tensors.html")
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
