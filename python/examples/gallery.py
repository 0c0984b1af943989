"""Writes one labelled contact sheet of every imgop operation: demo-output/gallery.png.

Each operation runs on the demo's own picture (rings, a square and a disc on a
ramp) and on a photograph: the "camera" picture that Debian's python3-skimage
ships, or an image file given with --photo; band-wise operations also run on a
colour photograph (coffee, or --colour-photo). Multi-band results show one band
or a quantity derived from them, as the panel's label says. Results that mark
one-pixel lines are max-pooled to the panel's size so that no line is lost.

    PYTHONPATH=python IMGOP_LIBRARY=build/release/libimgop.so python3 python/examples/gallery.py
"""

import argparse
import os
import re
import sys
import tempfile

import numpy as np

import imgop

PHOTO = "/usr/lib/python3/dist-packages/skimage/data/camera.png"
COLOUR_PHOTO = "/usr/lib/python3/dist-packages/skimage/data/coffee.png"
DPI = 80


def demo_picture(width=240, height=160):
    """The demo program's built-in picture, computed the same way."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    r = np.hypot(x - 0.35 * width, y - 0.5 * height)
    v = 60.0 + 40.0 * x / width + 50.0 * np.cos(r / 4.0) * np.exp(-r / 40.0)
    v[(x > 0.6 * width) & (x < 0.85 * width) & (y > 0.2 * height) & (y < 0.5 * height)] = 230.0
    v[(x - 0.72 * width) ** 2 + (y - 0.75 * height) ** 2 < 0.01 * width * width] = 15.0
    return v.astype(np.float32)


def round_trip(image):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "image.tif")
        imgop.write_image(path, image)
        info = imgop.image_info(path)
        return (
            imgop.read_image(path),
            f"{info.width} x {info.height}, {info.bands} band",
        )


def panels(image):
    """(label, picture, colour map) for every operation on one gray image."""
    h, w = image.shape
    st = imgop.structure_tensor(image, 1.0, 2.5)
    grad = imgop.gaussian_gradient_magnitude(image, 1.5)
    mask = (image > np.percentile(image, 60)).astype(np.float32)
    labels, count = imgop.label_image(mask, background=0)
    basins, basin_count = imgop.watersheds(imgop.gaussian_smoothing(grad, 2.5))
    back, info = round_trip(image)
    shear = [[1.0, 0.3, -0.15 * h], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
    canny = imgop.canny_edge_image(image, 1.5, 8.0, edge_marker=1.0)
    spectrum = np.log1p(np.abs(imgop.fourier_transform(image)))
    g, s = "gray", "magma"
    return [
        ("read_image", image, g),
        (f"write_image + image_info\n(TIFF: {info})", back, g),
        (
            "convolve\n(emboss 3x3)",
            imgop.convolve(image, [[-2, -1, 0], [-1, 1, 1], [0, 1, 2]]),
            g,
        ),
        (
            "separable_convolve\n(box 9 x 1)",
            imgop.separable_convolve(image, np.ones(9) / 9, [1.0]),
            g,
        ),
        ("gaussian_smoothing\n(scale 3)", imgop.gaussian_smoothing(image, 3.0), g),
        (
            "gaussian_gradient\n(x band, scale 1.5)",
            imgop.gaussian_gradient(image, 1.5)[..., 0],
            g,
        ),
        ("gaussian_gradient_magnitude\n(scale 1.5)", grad, s),
        (
            "laplacian_of_gaussian\n(scale 2)",
            imgop.laplacian_of_gaussian(image, 2.0),
            g,
        ),
        (
            "hessian_matrix_of_gaussian\n(xy band, scale 2)",
            imgop.hessian_matrix_of_gaussian(image, 2.0)[..., 1],
            g,
        ),
        ("simple_sharpening\n(factor 2)", imgop.simple_sharpening(image, 2.0), g),
        (
            "gaussian_sharpening\n(factor 2, scale 2)",
            imgop.gaussian_sharpening(image, 2.0, 2.0),
            g,
        ),
        (
            "nonlinear_diffusion\n(threshold 8, scale 6)",
            imgop.nonlinear_diffusion(image, 8.0, 6.0),
            g,
        ),
        ("structure_tensor\n(xx band, 1, 2.5)", st[..., 0], s),
        (
            "boundary_tensor\n(trace, scale 1.5)",
            imgop.tensor_trace(imgop.boundary_tensor(image, 1.5)),
            s,
        ),
        (
            "boundary_tensor1\n(trace, scale 1.5)",
            imgop.tensor_trace(imgop.boundary_tensor1(image, 1.5)),
            s,
        ),
        (
            "gradient_energy_tensor\n(trace)",
            imgop.tensor_trace(
                imgop.gradient_energy_tensor(image, [0.5, 0.0, -0.5], [0.25, 0.5, 0.25])
            ),
            s,
        ),
        (
            "tensor_eigen_representation\n(orientation)",
            imgop.tensor_eigen_representation(st)[..., 2],
            "twilight",
        ),
        ("tensor_trace\n(of the structure tensor)", imgop.tensor_trace(st), s),
        (
            "tensor_to_edge_corner\n(cornerness)",
            imgop.tensor_to_edge_corner(st)[..., 2],
            s,
        ),
        (
            "hourglass_filter\n(trace, sigma 2, rho 0.4)",
            imgop.tensor_trace(
                imgop.hourglass_filter(imgop.structure_tensor(image, 1.0, 0.0), 2.0, 0.4)
            ),
            s,
        ),
        (
            f"resize\n(cubic, to {h // 3} x {w // 3})",
            imgop.resize(image, (h // 3, w // 3)),
            g,
        ),
        ("rotate\n(30 degrees, cubic)", imgop.rotate(image, 30.0), g),
        ("affine_warp\n(shear 0.3)", imgop.affine_warp(image, shear), g),
        ("reflect\n('upside-down')", imgop.reflect(image, "upside-down"), g),
        ("fourier_transform\n(log magnitude)", spectrum, s),
        (
            f"label_image\n(bright mask: {count} objects)",
            regions_in_colour(labels),
            None,
        ),
        (
            f"watersheds\n(smoothed gradient: {basin_count})",
            regions_in_colour(basins),
            None,
        ),
        (
            "region_image_to_crack_edge_image\n(of the label image)",
            imgop.region_image_to_crack_edge_image(labels, edge_marker=-1.0) == -1,
            LINES,
        ),
        (
            "distance_transform\n(to Canny edges, l2)",
            imgop.distance_transform(canny, norm="l2"),
            s,
        ),
        (
            "disc_erosion\n(radius 3, of the rounded image)",
            imgop.disc_erosion(np.rint(image), 3),
            g,
        ),
        (
            "disc_dilation\n(radius 3, of the rounded image)",
            imgop.disc_dilation(np.rint(image), 3),
            g,
        ),
        ("canny_edge_image\n(scale 1.5, threshold 8)", canny, LINES),
        (
            "difference_of_exponential\n_edge_image (1.5, 4)",
            imgop.difference_of_exponential_edge_image(image, 1.5, 4.0),
            LINES,
        ),
    ]


def regions_in_colour(labels):
    """An (h, w, 3) picture with one random colour per label, label 0 (background) black."""
    palette = np.random.default_rng(1).uniform(0.15, 1.0, (int(labels.max()) + 1, 3))
    palette[0] = 0.0
    return palette[labels.astype(np.int64)]


def colour_panels(image):
    """(label, picture, colour map) for band-wise operations on one (h, w, 3) photograph."""
    h, w = image.shape[:2]
    magnitude = imgop.gaussian_gradient_magnitude(image, 1.5)
    return [
        (f"read_image\n({image.dtype}, {h} x {w} x 3)", image, None),
        ("gaussian_smoothing\n(scale 3, each channel)", imgop.gaussian_smoothing(image, 3.0), None),
        (
            "gaussian_gradient_magnitude\n(scale 1.5, per channel)",
            magnitude / magnitude.max() * 255,
            None,
        ),
        (
            "nonlinear_diffusion\n(threshold 8, scale 6)",
            imgop.nonlinear_diffusion(image, 8.0, 6.0),
            None,
        ),
        (
            "resize + rotate\n(factor 0.4, 30 degrees)",
            imgop.rotate(imgop.resize(image, factor=0.4), 30.0),
            None,
        ),
        ("disc_dilation\n(radius 3)", imgop.disc_dilation(image, 3), None),
        ("reflect\n('left-right')", imgop.reflect(image, "left-right"), None),
    ]


# The colour map of results that mark one-pixel lines (1 on 0): shown max-pooled, black on white.
LINES = "lines"


def max_pooled(picture, height, width):
    """picture reduced by whole blocks to at most height x width, each block's maximum, so that
    one-pixel lines survive the reduction for display."""
    picture = np.asarray(picture, np.float32)
    block = max(1, -(-picture.shape[0] // height), -(-picture.shape[1] // width))
    if block == 1:
        return picture
    h, w = -(-picture.shape[0] // block) * block, -(-picture.shape[1] // block) * block
    padded = np.zeros((h, w), np.float32)
    padded[: picture.shape[0], : picture.shape[1]] = picture
    return padded.reshape(h // block, block, w // block, block).max(axis=(1, 3))


def displayed(picture, cmap, axes, dpi):
    """picture as imshow gets it: colour scaled to 0..1, line marks pooled to the panel's pixels."""
    if cmap == LINES:
        box = axes.get_position()
        width = int(box.width * axes.figure.get_figwidth() * dpi)
        height = int(box.height * axes.figure.get_figheight() * dpi)
        return max_pooled(picture, height, width), "gray_r"
    picture = np.asarray(picture, np.float32)
    if picture.ndim == 3 and picture.max() > 1.0:
        picture = np.clip(picture / 255.0, 0.0, 1.0)
    return picture, cmap


def photo(path):
    image = imgop.read_image(path, mode="gray")
    h, w = image.shape
    scale = 256 / max(h, w)
    return imgop.resize(image, (max(2, round(h * scale)), max(2, round(w * scale))), "linear")


def draw(sources, path, columns=7):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sections = [(title, make(image)) for title, image, make in sources]
    rows = [-(-len(items) // columns) for _, items in sections]
    figure = plt.figure(figsize=(columns * 2.3, sum(rows) * 2.45 + 0.5 * len(sections)))
    grid = figure.add_gridspec(
        sum(rows),
        columns,
        hspace=0.55,
        wspace=0.08,
        top=0.965,
        bottom=0.01,
        left=0.01,
        right=0.99,
    )
    top = 0
    for (title, items), count in zip(sections, rows):
        for index, (label, picture, cmap) in enumerate(items):
            axes = figure.add_subplot(grid[top + index // columns, index % columns])
            shown, shown_cmap = displayed(picture, cmap, axes, DPI)
            axes.imshow(shown, cmap=shown_cmap, interpolation="nearest")
            axes.set_title(label, fontsize=7.5)
            axes.set_axis_off()
        first = figure.axes[-len(items)]
        first.annotate(
            title,
            (0, 1),
            xycoords="axes fraction",
            xytext=(0, 32),
            textcoords="offset points",
            fontsize=12,
            fontweight="bold",
        )
        top += count
    figure.suptitle("imgop: every operation (Python package over libimgop)", fontsize=15, y=0.995)
    figure.savefig(path, dpi=DPI, bbox_inches="tight")


def operation_name(label):
    """The operation a panel's label names: its first word, lines joined."""
    return re.match(r"[a-z_0-9]+", label.replace("\n_", "_")).group(0)


def draw_each(sources, folder):
    """One picture per operation, folder/<operation>.png: its panel for every source."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sections = [panels(image) for _, image, make in sources if make is panels]
    written = []
    for index, (label, _, _) in enumerate(sections[0]):
        figure, axes = plt.subplots(1, len(sections), figsize=(3.2 * len(sections), 2.6))
        for ax, items in zip(np.atleast_1d(axes), sections):
            caption, picture, cmap = items[index]
            shown, shown_cmap = displayed(picture, cmap, ax, 80)
            ax.imshow(shown, cmap=shown_cmap, interpolation="nearest")
            ax.set_title(caption.replace("\n_", "_"), fontsize=8)
            ax.set_axis_off()
        path = os.path.join(folder, operation_name(label) + ".png")
        figure.savefig(path, dpi=80, bbox_inches="tight")
        plt.close(figure)
        written.append(path)
    return written


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="demo-output", help="folder for gallery.png")
    parser.add_argument(
        "--photo",
        default=PHOTO,
        help="a photograph (default: python3-skimage's camera)",
    )
    parser.add_argument(
        "--colour-photo",
        default=COLOUR_PHOTO,
        help="a colour photograph (default: python3-skimage's coffee)",
    )
    parser.add_argument(
        "--each",
        metavar="FOLDER",
        help="also write one picture per operation, FOLDER/<operation>.png",
    )
    args = parser.parse_args(argv)
    sources = [("The demo picture (240 x 160)", demo_picture(), panels)]
    if os.path.exists(args.photo):
        sources.append(
            (
                f"A photograph: {os.path.basename(args.photo)}, resized to 256 pixels",
                photo(args.photo),
                panels,
            )
        )
    else:
        print(
            f"gallery: no photograph at {args.photo} (install python3-skimage or pass --photo)",
            file=sys.stderr,
        )
    if os.path.exists(args.colour_photo):
        sources.append(
            (
                f"A colour photograph: {os.path.basename(args.colour_photo)}, channel by channel",
                imgop.read_image(args.colour_photo, mode="rgb"),
                colour_panels,
            )
        )
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "gallery.png")
    draw(sources, path)
    print(f"wrote {path}")
    if args.each:
        os.makedirs(args.each, exist_ok=True)
        print(f"wrote {len(draw_each(sources, args.each))} pictures into {args.each}")


if __name__ == "__main__":
    main()
