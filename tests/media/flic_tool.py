#!/usr/bin/python3
"""FLI and FLC files written here from the published layout, and Pillow's view of FLC files.

usage: flic_tool.py make DIR
    Writes small animations to DIR, each with NAME.expect beside it: per frame the picture
    (width x height bytes, rows top first) and the palette in effect (768 bytes of red, green,
    blue).  DIR/fixtures.txt lists one animation per line: file, width, height, frames.
    Together they use every chunk kind: COLOR_64, COLOR_256 (whole and in packets with skips),
    BYTE_RUN, DELTA_FLI, DELTA_FLC (with line-skip and last-byte words), BLACK, COPY, a frame
    that only changes the palette, an empty frame and a chunk of an unknown type.
usage: flic_tool.py pillow FILE OUT
    Writes Pillow's frames of FILE to OUT, per frame the picture and the palette as above, and
    prints the width, height and frame count Pillow sees.
"""
import os
import struct
import sys

import numpy as np

FLI, FLC = 0xAF11, 0xAF12


def chunk(kind, data):
    return struct.pack('<IH', len(data) + 6, kind) + data


def frame(*chunks):
    body = b''.join(chunks)
    return struct.pack('<IHH8x', len(body) + 16, 0xF1FA, len(chunks)) + body


def header(magic, width, height, frames, speed, body_size):
    h = struct.pack('<IHHHHHHI', 128 + body_size, magic, frames, width, height, 8, 3, speed)
    h += b'\0' * (80 - len(h))
    h += struct.pack('<I', 128 if magic == FLC else 0)
    return h + b'\0' * (128 - len(h))


def color(palette, six_bit, entries=None):
    """A palette chunk: all entries in one packet, or the given entry ranges as packets."""
    values = palette.reshape(-1) >> 2 if six_bit else palette.reshape(-1)
    ranges = entries or [(0, 256)]
    data, at = struct.pack('<H', len(ranges)), 0
    for start, end in ranges:
        data += bytes([start - at, (end - start) & 255]) + values[3 * start:3 * end].astype(np.uint8).tobytes()
        at = end
    return chunk(11 if six_bit else 4, data)


def split_runs(row, limit, unit):
    """Runs of equal units (three or more) and literals, each at most limit units long."""
    units = [row[i:i + unit].tobytes() for i in range(0, len(row), unit)]
    out, i = [], 0
    while i < len(units):
        n = 1
        while i + n < len(units) and n < limit and units[i + n] == units[i]:
            n += 1
        if n >= 3:
            out.append(('run', units[i], n))
            i += n
            continue
        start = i
        while i < len(units) and i - start < limit and not (
                i + 2 < len(units) and units[i] == units[i + 1] == units[i + 2]):
            i += 1
        out.append(('lit', b''.join(units[start:i]), i - start))
    return out


def byte_run(pic):
    data = b''
    for row in pic:
        data += b'\0'
        for kind, value, n in split_runs(row, 127, 1):
            data += bytes([n]) + value if kind == 'run' else bytes([256 - n]) + value
    return chunk(15, data)


def changed_spans(cur, old, unit, max_skip):
    """(skip, start, end) of the changed stretches of a row, in units, skips at most max_skip."""
    n = len(cur) // unit
    same = [cur[i * unit:(i + 1) * unit].tobytes() == old[i * unit:(i + 1) * unit].tobytes() for i in range(n)]
    spans, i, at = [], 0, 0
    while i < n:
        if same[i]:
            i += 1
            continue
        start = i
        while i < n and not (same[i] and (i + 1 >= n or same[i + 1])):
            i += 1
        # A skip longer than one byte holds is split by a one-unit literal of unchanged data.
        while start - at > max_skip:
            spans.append((max_skip, at + max_skip, at + max_skip + 1))
            at += max_skip + 1
        spans.append((start - at, start, i))
        at = i
    return spans


def delta_fli(cur, old):
    rows = [y for y in range(cur.shape[0]) if (cur[y] != old[y]).any()]
    first, last = rows[0], rows[-1]
    data = struct.pack('<HH', first, last - first + 1)
    for y in range(first, last + 1):
        packets = b''
        count = 0
        for skip, start, end in changed_spans(cur[y], old[y], 1, 255):
            pieces = split_runs(cur[y][start:end], 127, 1)
            for k, (kind, value, n) in enumerate(pieces):
                packets += bytes([skip if k == 0 else 0])
                packets += bytes([256 - n]) + value if kind == 'run' else bytes([n]) + value
                count += 1
        data += bytes([count]) + packets
    return chunk(12, data)


def delta_flc(cur, old):
    """Word delta: odd widths store their last pixel with a last-byte word; unchanged lines
    are skipped with line-skip words."""
    height, width = cur.shape
    even = width & ~1
    data, lines, skip = b'', 0, 0
    for y in range(height):
        words_changed = (cur[y][:even] != old[y][:even]).any()
        last_changed = width & 1 and cur[y][-1] != old[y][-1]
        if not words_changed and not last_changed:
            skip += 1
            continue
        if skip:
            data += struct.pack('<H', 0x10000 - skip)
            skip = 0
        if last_changed:
            data += struct.pack('<H', 0x8000 | int(cur[y][-1]))
        packets, count = b'', 0
        for skip_units, start, end in changed_spans(cur[y][:even], old[y][:even], 2, 127):
            pieces = split_runs(cur[y][2 * start:2 * end], 127, 2)
            for k, (kind, value, n) in enumerate(pieces):
                packets += bytes([2 * skip_units if k == 0 else 0])
                packets += bytes([256 - n]) + value if kind == 'run' else bytes([n]) + value
                count += 1
        data += struct.pack('<H', count) + packets
        lines += 1
    return chunk(7, struct.pack('<H', lines) + data)


def black(pic):
    return chunk(13, b'')


def copy(pic):
    return chunk(16, pic.tobytes())


class Movie:
    def __init__(self, magic, width, height, speed, seed):
        self.magic, self.width, self.height, self.speed = magic, width, height, speed
        self.rng = np.random.default_rng(seed)
        self.frames, self.expect = [], b''
        self.pic = np.zeros((height, width), np.uint8)
        self.palette = np.zeros((256, 3), np.uint8)

    def picture(self):
        """Smooth bands (runs) with noisy patches (literals)."""
        y, x = np.mgrid[0:self.height, 0:self.width]
        pic = ((x // 5 + y // 3) * 7 % 256).astype(np.uint8)
        h, w = max(self.height // 3, 1), max(self.width // 3, 1)
        pic[h:2 * h, w:2 * w] = self.rng.integers(0, 256, (h, w))
        return pic

    def changed(self):
        """Some rectangles of the last picture changed, so that rows and columns are skipped."""
        pic = self.pic.copy()
        for _ in range(3):
            y0, x0 = self.rng.integers(0, self.height), self.rng.integers(0, self.width)
            y1, x1 = y0 + self.rng.integers(1, 6), x0 + self.rng.integers(1, 40)
            if self.rng.integers(0, 2):
                pic[y0:y1, x0:x1] = self.rng.integers(0, 256)
            else:
                area = pic[y0:y1, x0:x1]
                area[:] = self.rng.integers(0, 256, area.shape)
        pic[:, -1] ^= np.uint8(self.rng.integers(1, 256)) * (np.arange(self.height) % 7 == 3)
        return pic

    def new_palette(self):
        return self.rng.integers(0, 256, (256, 3)).astype(np.uint8)

    def add(self, chunks, pic=None, palette=None):
        if pic is not None:
            self.pic = pic
        if palette is not None:
            self.palette = palette
        self.frames.append(frame(*chunks))
        self.expect += self.pic.tobytes() + self.palette.tobytes()

    def write(self, folder, name, manifest):
        body = b''.join(self.frames)
        count = len(self.frames)
        data = header(self.magic, self.width, self.height, count, self.speed, len(body)) + body
        open(os.path.join(folder, name), 'wb').write(data)
        open(os.path.join(folder, name + '.expect'), 'wb').write(self.expect)
        manifest.append('%s %d %d %d' % (name, self.width, self.height, count))


def six_bit(palette):
    """The palette a COLOR_64 chunk of it gives back: six bits per value, expanded."""
    v = (palette >> 2).astype(np.uint32)
    return (v * 4 + v // 16).astype(np.uint8)


def make_fli(folder, manifest):
    m = Movie(FLI, 64, 40, 5, 1)
    pal = six_bit(m.new_palette())
    pic = m.picture()
    m.add([color(pal, True), byte_run(pic)], pic, pal)
    for _ in range(3):
        pic = m.changed()
        m.add([delta_fli(pic, m.pic)], pic)
    # Only some entries change, as packets with skips.
    changes = six_bit(m.new_palette())
    pal = pal.copy()
    pal[10:20], pal[200:256] = changes[10:20], changes[200:256]
    m.add([color(pal, True, [(10, 20), (200, 256)])], palette=pal)
    m.add([black(m.pic)], np.zeros_like(m.pic))
    pic = m.picture()
    m.add([copy(pic)], pic)
    m.add([])
    m.write(folder, 'anim.fli', manifest)


def make_flc(folder, name, width, height, seed, manifest):
    m = Movie(FLC, width, height, 40, seed)
    pal = m.new_palette()
    pic = m.picture()
    m.add([color(pal, False), byte_run(pic)], pic, pal)
    for k in range(4):
        pic = m.changed()
        extra = [chunk(18, b'\x01\x02\x03')] if k == 1 else []
        m.add(extra + [delta_flc(pic, m.pic)], pic)
    changes = m.new_palette()
    pal = pal.copy()
    pal[0:3], pal[100:101], pal[255:256] = changes[0:3], changes[100:101], changes[255:256]
    pic = m.changed()
    m.add([color(pal, False, [(0, 3), (100, 101), (255, 256)]), delta_flc(pic, m.pic)], pic, pal)
    pic = m.picture()
    m.add([copy(pic)], pic)
    m.add([black(m.pic)], np.zeros_like(m.pic))
    pic = m.picture()
    m.add([delta_flc(pic, m.pic)], pic)
    m.write(folder, name, manifest)


def make(folder):
    manifest = []
    make_fli(folder, manifest)
    make_flc(folder, 'odd.flc', 37, 23, 2, manifest)
    make_flc(folder, 'even.flc', 40, 30, 3, manifest)
    make_flc(folder, 'wide.flc', 321, 199, 4, manifest)
    open(os.path.join(folder, 'fixtures.txt'), 'w').write('\n'.join(manifest) + '\n')


def pillow(path, out):
    from PIL import Image
    im = Image.open(path)
    data = b''
    for i in range(im.n_frames):
        im.seek(i)
        palette = bytes(im.getpalette() or [])
        data += im.tobytes() + palette + b'\0' * (768 - len(palette))
    open(out, 'wb').write(data)
    print(im.size[0], im.size[1], im.n_frames)


def main():
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        pillow(sys.argv[2], sys.argv[3])


if __name__ == '__main__':
    main()
