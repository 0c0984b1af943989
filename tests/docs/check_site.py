"""Opens the built documentation in headless Chromium and checks what a reader sees.

    python3 tests/docs/check_site.py build/docs/html build/docs

For the index, a guide, a reference page and the gallery (its index of thumbnails and a
family page): the page has text and the pages with pictures have some; a screenshot of
each (into the second folder) must not be blank. On every page: every image loaded with
a natural width above 0, and nothing runs off the page (no element reaches past the
window's right edge, no code block hides text past its own edge). The search page must
find an operation by name and the words a user of another library types.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from matplotlib import image as pictures

# page -> (screenshot, whether it shows pictures)
PAGES = {
    "index.html": ("screenshot-index.png", True),
    "python.html": ("screenshot-guide.png", False),
    "reference/filtering.html": ("screenshot-reference.png", True),
    "gallery/index.html": ("screenshot-gallery-index.png", True),
    "gallery/filtering.html": ("screenshot-gallery.png", True),
}
# search words -> a page the results must list
SEARCHES = {
    "hourglass_filter": "reference/tensors.html",
    "blur": "coming-from.html",
    "threshold": "coming-from.html",
    "thumbnail": "coming-from.html",
    "GaussianBlur": "coming-from.html",
}
WINDOW = (1280, 1600)
PROBE = """<script>
window.addEventListener("load", () => setTimeout(() => {
  const images = [...document.images];
  const broken = images.filter((i) => !(i.complete && i.naturalWidth > 0)).map((i) => i.src);
  const width = document.documentElement.clientWidth;
  const off = [];
  for (const element of document.body.querySelectorAll("*")) {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    if (box.width === 0 || style.visibility === "hidden") continue;
    const past = box.right > width + 1;
    const hidden = element.tagName === "PRE" && element.scrollWidth > element.clientWidth + 1;
    if ((past && element.children.length === 0) || hidden) {
      off.push(element.tagName + ": " + element.textContent.trim().slice(0, 80));
    }
  }
  const report = document.createElement("pre");
  report.id = "imgcheck";
  report.textContent = JSON.stringify({
    count: images.length, broken, off: off.slice(0, 10),
    text: document.body.innerText.trim().length,
  });
  document.body.appendChild(report);
}, 100));
</script>
"""


def chromium(*arguments: str) -> str:
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        raise SystemExit("chromium is not installed (bash scripts/deps.sh @docs)")
    root = ["--no-sandbox"] if os.geteuid() == 0 else []
    with tempfile.TemporaryDirectory() as profile:
        done = subprocess.run(
            [
                browser,
                "--headless",
                *root,
                "--disable-gpu",
                "--disable-quic",
                "--no-first-run",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-sync",
                "--hide-scrollbars",
                f"--user-data-dir={profile}",
                f"--window-size={WINDOW[0]},{WINDOW[1]}",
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


def probed(page: Path) -> dict:
    """{count, broken, off, text} of the page, measured in the browser."""
    probe = page.with_name(page.stem + ".imgcheck.html")
    probe.write_text(page.read_text().replace("</body>", PROBE + "</body>"))
    try:
        dom = chromium("--dump-dom", probe.as_uri())
    finally:
        probe.unlink()
    found = re.search(r'<pre id="imgcheck">(.*?)</pre>', dom, re.S)
    if not found:
        raise AssertionError(f"{page}: the page did not finish loading")
    text = found.group(1).replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">")
    return json.loads(text.replace("&amp;", "&"))


def not_blank(screenshot: Path, with_pictures: bool) -> None:
    pixels = pictures.imread(screenshot)[..., :3]
    gray = pixels.mean(axis=2)
    assert gray.std() > 0.05, f"{screenshot}: nearly uniform (std {gray.std():.3f})"
    if with_pictures:
        # Pictures, not only text on white: a good share of pixels in mid tones or colour.
        coloured = (np.ptp(pixels, axis=2) > 0.15) | ((gray > 0.15) & (gray < 0.85))
        assert coloured.mean() > 0.02, f"{screenshot}: {coloured.mean():.1%} pixels of picture"


def main() -> int:
    html, shots = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    failures = []
    for name, (shot, with_pictures) in PAGES.items():
        report = probed(html / name)
        print(
            f"{name}: {report['text']} characters, {report['count']} images, "
            f"{len(report['broken'])} broken, {len(report['off'])} off the page"
        )
        if report["text"] < 200:
            failures.append(f"{name}: blank ({report['text']} characters of text)")
        if report["broken"] or (with_pictures and report["count"] == 0):
            failures.append(f"{name}: images {report}")
        for element in report["off"]:
            failures.append(f"{name}: runs off the page: {element}")
        chromium(f"--screenshot={shots / shot}", (html / name).as_uri())
        try:
            not_blank(shots / shot, with_pictures)
            print(f"{name}: screenshot {shots / shot}")
        except AssertionError as problem:
            failures.append(str(problem))
    others = sorted(
        path.relative_to(html).as_posix()
        for path in html.rglob("*.html")
        if not path.relative_to(html).parts[0].startswith("_")
        and path.name not in ("search.html", "genindex.html")
    )
    for name in others:
        if name in PAGES:
            continue
        report = probed(html / name)
        if report["broken"]:
            failures.append(f"{name}: broken images {report['broken']}")
        for element in report["off"]:
            failures.append(f"{name}: runs off the page: {element}")
    print(f"{len(others)} pages: images and widths checked")
    for words, page in SEARCHES.items():
        dom = chromium("--dump-dom", (html / "search.html").as_uri() + f"?q={words}")
        if page not in dom:
            failures.append(f"search.html?q={words} does not list {page}")
        else:
            print(f"search: {words} finds {page}")
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
