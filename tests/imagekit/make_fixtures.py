#!/usr/bin/python3
"""Makes the still-image kit's test fixtures with Pillow, numpy and ImageMagick.

usage: make_fixtures.py KIND PATH [key=value ...]
       make_fixtures.py retag PATH TAG:V1/V2/...

Every picture is the same small scene (a gradient, a few hard edges and seeded noise) at the
size the arguments give (w=, h=, default 37 x 23), so the tests can run the independent
decoders on the file and compare."""
import subprocess
import sys

import numpy as np
from PIL import Image, ImageCms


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


def pil_decode(path, out, alpha_out=None):
    """Pillow as the independent decoder: the first frame as PPM, its alpha as PGM."""
    im = Image.open(path)
    im.load()
    rgba = im.convert("RGBA")
    rgba.convert("RGB").save(out, "PPM")
    if alpha_out:
        rgba.getchannel("A").save(alpha_out, "PPM")


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "decode":
        pil_decode(path, sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
        return
    if kind == "retag":  # retag PATH TAG:V1/V2/... on a file made elsewhere
        retag(path, sys.argv[3])
        return
    opts = dict(a.split("=", 1) for a in sys.argv[3:])
    w, h = int(opts.get("w", 37)), int(opts.get("h", 23))
    rgb = scene(w, h, int(opts.get("seed", 1)))
    if "fill" in opts:  # one colour all over: fill=r/g/b
        rgb[:, :] = [int(v) for v in opts["fill"].split("/")]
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
    elif mode == "CMYK":
        img = img.convert("CMYK")
    elif mode == "I16":
        grey = (np.asarray(img.convert("L")).astype(np.uint16) * 257) ^ 0x5A
        img = Image.fromarray(grey, "I;16")

    if "orientation" in opts:
        img = stored_for(img, int(opts["orientation"]))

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
        if "orientation" in opts:
            extra += ["-orient", ORIENT_NAMES[int(opts["orientation"]) - 1]]
        subprocess.run(["/usr/bin/convert", tmp] + extra + [opts.get("prefix", "") + path], check=True)
    elif kind == "pil":
        # Pillow writes the file in the format its extension names; save=key:value,...
        args = {}
        for item in filter(None, opts.get("save", "").split(",")):
            k, v = item.split(":", 1)
            args[k] = int(v) if v.lstrip("-").isdigit() else v
        if "orientation" in opts:
            args["tiffinfo"] = {274: int(opts["orientation"])}
        if "frames" in opts:  # an animation: the further frames are shifted copies
            more = [Image.fromarray(np.roll(np.asarray(img), 5 * i, axis=1), img.mode)
                    for i in range(1, int(opts["frames"]))]
            for m in more:
                if img.mode == "P":
                    m.putpalette(img.getpalette())
            args.update(save_all=True, append_images=more)
        img.save(path, **args)
    elif kind == "lab":
        # The picture as CIE L*a*b* (D50, through Little CMS) in a TIFF of 8-bit samples, a and b
        # signed (CIELab) or with icc=1 offset by 128 (ICCLab); its sRGB source as PPM beside it.
        img.save(path + ".src.ppm")
        to_lab = ImageCms.buildTransform(ImageCms.createProfile("sRGB"), ImageCms.createProfile("LAB"),
                                         "RGB", "LAB")
        lab = ImageCms.applyTransform(img, to_lab)
        if opts.get("bits") == "16":  # L x 257, a and b x 256 (Pillow's array holds them signed)
            raw = np.asarray(lab)
            v = raw.view(np.int8).astype(np.int32) * 256
            v[..., 0] = raw[..., 0].astype(np.int32) * 257
            write_tiff(path, w, h, 16, 3, 8, v.astype("<i4").astype("<u2").tobytes())
        else:
            lab.save(path, "TIFF")
        if opts.get("icc") == "1":
            to_icc_lab(path)
    elif kind == "netpbm":
        # A netpbm tool reads the picture as PPM (PGM for mode=L) on its input: tool=<command>
        tmp = path + (".src.pgm" if mode == "L" else ".src.ppm")
        img.save(tmp)
        with open(tmp, "rb") as src, open(path, "wb") as out:
            subprocess.run(opts["tool"].split(), stdin=src, stdout=out, check=True)
    else:
        sys.exit("unknown kind " + kind)
    if opts.get("topdown") == "1":
        bmp_top_down(path)
    if "retag" in opts:
        retag(path, opts["retag"])


ORIENT_NAMES = ["TopLeft", "TopRight", "BottomRight", "BottomLeft",
                "LeftTop", "RightTop", "RightBottom", "LeftBottom"]


def stored_for(img, orientation):
    """The picture as a TIFF of that orientation stores it: orientations 5 to 8 store the
    shown columns as rows, 2, 3, 7 and 8 mirror the rows, 3, 4, 6 and 7 begin at the bottom."""
    transposed, mirror_x, mirror_y = {1: (0, 0, 0), 2: (0, 1, 0), 3: (0, 1, 1), 4: (0, 0, 1),
                                      5: (1, 0, 0), 6: (1, 0, 1), 7: (1, 1, 1), 8: (1, 1, 0)}[orientation]
    a = np.asarray(img)
    if transposed:
        a = a.swapaxes(0, 1)
    if mirror_x:
        a = a[:, ::-1]
    if mirror_y:
        a = a[::-1]
    return Image.fromarray(np.ascontiguousarray(a), img.mode)


def write_tiff(path, w, h, bits, samples, photometric, data):
    """An uncompressed little-endian TIFF of one strip holding `data`."""
    entries = [(256, 4, [w]), (257, 4, [h]), (258, 3, [bits] * samples), (259, 3, [1]),
               (262, 3, [photometric]), (273, 4, [0]), (277, 3, [samples]), (278, 4, [h]),
               (279, 4, [len(data)]), (284, 3, [1])]
    ifd_size = 2 + 12 * len(entries) + 4
    extra = bytearray()  # values longer than four bytes, after the IFD
    table = bytearray(len(entries).to_bytes(2, "little"))
    strip = 8 + ifd_size + 2 * samples * (samples > 2)
    for tag, kind, values in entries:
        if tag == 273:
            values = [strip]
        size = 2 if kind == 3 else 4
        raw = b"".join(v.to_bytes(size, "little") for v in values)
        if len(raw) > 4:
            table += tag.to_bytes(2, "little") + kind.to_bytes(2, "little") + len(values).to_bytes(4, "little")
            table += (8 + ifd_size + len(extra)).to_bytes(4, "little")
            extra += raw
        else:
            table += tag.to_bytes(2, "little") + kind.to_bytes(2, "little") + len(values).to_bytes(4, "little")
            table += raw.ljust(4, b"\0")
    table += (0).to_bytes(4, "little")
    head = b"II*\0" + (8).to_bytes(4, "little")
    assert len(head) + len(table) + len(extra) == strip
    open(path, "wb").write(head + bytes(table) + bytes(extra) + data)


def ifd_entries(d):
    """The first IFD of a TIFF: its byte order and {tag: (type, count, offset of the values)}."""
    order = "little" if d[:2] == b"II" else "big"
    num = lambda at, n: int.from_bytes(d[at: at + n], order)
    at = num(4, 4)
    entries = {}
    for i in range(num(at, 2)):
        e = at + 2 + 12 * i
        kind, count = num(e + 2, 2), num(e + 4, 4)
        size = {1: 1, 3: 2, 4: 4}.get(kind, 8) * count
        entries[num(e, 2)] = (kind, count, e + 8 if size <= 4 else num(e + 8, 4))
    return order, entries


def retag(path, spec):
    """Rewrites the values of a SHORT or LONG tag in place, as tiffset does:
    retag=TAG:V1/V2/..., several tags separated by commas."""
    d = bytearray(open(path, "rb").read())
    order, entries = ifd_entries(d)
    for one in spec.split(","):
        tag, values = one.split(":")
        kind, count, at = entries[int(tag)]
        values = [int(v) for v in values.split("/")]
        size = {3: 2, 4: 4}[kind]
        assert count == len(values)
        for i, v in enumerate(values):
            d[at + size * i: at + size * (i + 1)] = v.to_bytes(size, order)
    open(path, "wb").write(d)


def to_icc_lab(path):
    """An uncompressed 8-bit CIELab TIFF made ICCLab: a and b offset by 128 instead of signed."""
    d = bytearray(open(path, "rb").read())
    order, entries = ifd_entries(d)
    num = lambda at, n: int.from_bytes(d[at: at + n], order)
    strips, counts = entries[273], entries[279]
    for i in range(strips[1]):
        start, length = num(strips[2] + 4 * i, 4), num(counts[2] + 4 * i, 4)
        for p in range(start, start + length, 3):
            d[p + 1] ^= 0x80
            d[p + 2] ^= 0x80
    open(path, "wb").write(d)
    retag(path, "262:9")


def bmp_top_down(path):
    """Rewrites an uncompressed BMP with its rows top row first and a negative height."""
    d = bytearray(open(path, "rb").read())
    offset = int.from_bytes(d[10:14], "little")
    w = int.from_bytes(d[18:22], "little", signed=True)
    h = int.from_bytes(d[22:26], "little", signed=True)
    bits = int.from_bytes(d[28:30], "little")
    stride = (w * bits + 31) // 32 * 4
    rows = [d[offset + r * stride: offset + (r + 1) * stride] for r in range(h)]
    d[offset: offset + h * stride] = b"".join(reversed(rows))
    d[22:26] = (-h).to_bytes(4, "little", signed=True)
    open(path, "wb").write(d)


main()
