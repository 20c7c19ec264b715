#!/usr/bin/python3
"""Makes the still-image kit's test fixtures with Pillow, numpy and ImageMagick.

usage: make_fixtures.py KIND PATH [key=value ...]

Every picture is the same small scene (a gradient, a few hard edges and seeded noise) at the
size the arguments give (w=, h=, default 37 x 23), so the tests can run the independent
decoders on the file and compare."""
import subprocess
import sys

import numpy as np
from PIL import Image


def scene(w, h, seed=1):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    r = (x * 255 // max(w - 1, 1)).astype(np.int32)
    g = (y * 255 // max(h - 1, 1)).astype(np.int32)
    b = ((x + y) * 7 % 256).astype(np.int32)
    rgb = np.stack([r, g, b], axis=-1)
    rgb[h // 3: h // 2, w // 4: w // 2] = (250, 10, 40)  # a block with hard edges
    rgb += rng.integers(-12, 13, size=rgb.shape)
    return np.clip(rgb, 0, 255).astype(np.uint8)


def alpha_plane(w, h, seed=2):
    rng = np.random.default_rng(seed)
    a = rng.integers(0, 256, size=(h, w)).astype(np.uint8)
    a[0, 0], a[0, 1] = 0, 255
    return a


def main():
    kind, path = sys.argv[1], sys.argv[2]
    opts = dict(a.split("=", 1) for a in sys.argv[3:])
    w, h = int(opts.get("w", 37)), int(opts.get("h", 23))
    rgb = scene(w, h, int(opts.get("seed", 1)))
    img = Image.fromarray(rgb, "RGB")
    mode = opts.get("mode", "RGB")
    if mode == "L":
        img = img.convert("L")
    elif mode == "P":
        img = img.quantize(int(opts.get("colours", 200)))
    elif mode == "RGBA":
        img = Image.fromarray(np.dstack([rgb, alpha_plane(w, h)]), "RGBA")
    elif mode == "LA":
        img = Image.fromarray(np.dstack([np.asarray(img.convert("L")), alpha_plane(w, h)]), "LA")
    elif mode == "1":
        img = img.convert("L").point(lambda v: 255 if v > 120 else 0).convert("1")
    elif mode == "I;16":
        grey = (np.asarray(img.convert("L")).astype(np.uint16) * 257) ^ 0x5A
        img = Image.fromarray(grey, "I;16")

    if kind == "jpeg":
        args = dict(quality=int(opts.get("quality", 85)))
        if "subsampling" in opts:
            args["subsampling"] = int(opts["subsampling"])
        if opts.get("progressive") == "1":
            args["progressive"] = True
        img.save(path, "JPEG", **args)
    elif kind == "magick":
        # ImageMagick writes the file from a PNG of the picture: magick=<options before output>
        tmp = path + ".src.png"
        img.save(tmp, "PNG")
        extra = opts.get("magick", "").split()
        subprocess.run(["/usr/bin/convert", tmp] + extra + [path], check=True)
    elif kind == "pil":
        # Pillow writes the file in the format its extension names; save=key:value,...
        args = {}
        for item in filter(None, opts.get("save", "").split(",")):
            k, v = item.split(":", 1)
            args[k] = int(v) if v.lstrip("-").isdigit() else v
        img.save(path, **args)
    else:
        sys.exit("unknown kind " + kind)


main()
