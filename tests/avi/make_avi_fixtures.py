#!/usr/bin/python3
"""Writes small AVI files from the published RIFF layout, with the frames and sound that a
reader must give back.

usage: make_avi_fixtures.py DIR

For each fixture NAME it writes NAME.avi, NAME.frames (every frame as the frame getter hands it
out: for 8-bit output 256 colour entries of blue, green, red, 0, then the rows bottom-up, each
padded to 4 bytes) and NAME.pcm (the sound stream's bytes), and one line in DIR/manifest:
    NAME frames width height out_bits sound_bytes
"""
import os
import random
import struct
import sys

W, H = 13, 5  # an odd width exercises the row padding of every depth


def chunk(cid, data):
    return cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')


def lst(kind, body):
    return b'LIST' + struct.pack('<I', len(body) + 4) + kind + body


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def bitmap_header(width, height, bits, compression, colours=0, extra=b''):
    size_image = stride(width, bits) * abs(height)
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, size_image,
                       0, 0, colours, 0) + extra


def strh(kind, handler, scale, rate, length, sample_size=0, rect=(0, 0, W, H)):
    return struct.pack('<4s4sIHHIIIIIIIIhhhh', kind, handler, 0, 0, 0, 0, scale, rate, 0,
                       length, 0, 0xFFFFFFFF, sample_size, *rect)


class Movie:
    """Streams of (id, data, key) chunks laid out in a movi list."""

    def __init__(self, video=True):
        self.video = video
        self.strls = []
        self.chunks = []  # (id, data, flags)

    def add_stream(self, header, fmt):
        self.strls.append(lst(b'strl', chunk(b'strh', header) + chunk(b'strf', fmt)))

    def add(self, cid, data, key=True):
        self.chunks.append((cid, data, 0x10 if key else 0))

    def build(self, index='relative', rec_lists=False, damage_index=False):
        size = (W, H) if self.video else (0, 0)
        avih = struct.pack('<14I', 66666, 0, 0, 0x10, 0, 0, len(self.strls), 0, *size, 0, 0, 0, 0)
        hdrl = lst(b'hdrl', chunk(b'avih', avih) + b''.join(self.strls))
        movi = b''
        offsets = []
        for i, (cid, data, flags) in enumerate(self.chunks):
            c = chunk(cid, data)
            if rec_lists and i % 2 == 0:
                c = lst(b'rec ', c)
                offsets.append(4 + len(movi) + 12)
            else:
                offsets.append(4 + len(movi))
            movi += c
        movi_list = lst(b'movi', movi)
        head = b'RIFF\0\0\0\0AVI ' + hdrl
        movi_pos = len(head) + 8  # position of the 'movi' list type
        body = head[12:] + movi_list
        if index != 'none':
            entries = b''
            for (cid, data, flags), off in zip(self.chunks, offsets):
                if index == 'absolute':
                    off += movi_pos
                entries += struct.pack('<4sIII', cid, flags, off, len(data))
            if damage_index:
                # The last entry points far outside the file.
                entries = entries[:-8] + struct.pack('<II', 0x7FFFFF00, len(self.chunks[-1][1]))
            body += chunk(b'idx1', entries)
        return b'RIFF' + struct.pack('<I', len(body) + 4) + b'AVI ' + body


def rows_bottom_up(pixels, out_bits):
    """pixels: top row first; each pixel an index (8) or (r, g, b) / (r, g, b, a)."""
    out = b''
    for row in reversed(pixels):
        if out_bits == 8:
            line = bytes(row)
        elif out_bits == 24:
            line = b''.join(bytes((b, g, r)) for r, g, b in row)
        else:
            line = b''.join(bytes((b, g, r, a)) for r, g, b, a in row)
        out += line + b'\0' * (stride(W, out_bits) - len(line))
    return out


def palette_bytes(pal):
    out = b''.join(bytes((b, g, r, 0)) for r, g, b in pal)
    return out + b'\0' * (1024 - len(out))


def pack_indices(pixels, bits, top_down=False):
    rows = pixels if top_down else list(reversed(pixels))
    out = b''
    for row in rows:
        acc, n, line = 0, 0, b''
        for v in row:
            acc = (acc << bits) | v
            n += bits
            if n == 8:
                line += bytes((acc,))
                acc, n = 0, 0
        if n:
            line += bytes((acc << (8 - n),))
        out += line + b'\0' * (stride(W, bits) - len(line))
    return out


def widen(v, n):
    r, have = 0, 0
    while have < 8:
        r, have = (r << n) | v, have + n
    return r >> (have - 8)


class Fixtures:
    def __init__(self, folder):
        self.folder = folder
        self.manifest = []
        self.rng = random.Random(18)

    def write(self, name, avi, frames, out_bits, pcm=b''):
        with open(os.path.join(self.folder, name + '.avi'), 'wb') as f:
            f.write(avi)
        with open(os.path.join(self.folder, name + '.frames'), 'wb') as f:
            f.write(b''.join(frames))
        with open(os.path.join(self.folder, name + '.pcm'), 'wb') as f:
            f.write(pcm)
        self.manifest.append('%s %d %d %d %d %d' % (name, len(frames), W, H, out_bits, len(pcm)))

    def random_palette(self, n):
        return [tuple(self.rng.randrange(256) for _ in range(3)) for _ in range(n)]

    def random_indices(self, n):
        return [[self.rng.randrange(n) for _ in range(W)] for _ in range(H)]

    def indexed(self, bits, frames=3):
        pal = self.random_palette(1 << bits)
        m = Movie()
        m.add_stream(strh(b'vids', b'DIB ', 1, 15, frames), bitmap_header(W, H, bits, 0, 0) +
                     b''.join(bytes((b, g, r, 0)) for r, g, b in pal))
        expect = []
        for _ in range(frames):
            px = self.random_indices(1 << bits)
            m.add(b'00db', pack_indices(px, bits))
            expect.append(palette_bytes(pal) + rows_bottom_up(px, 8))
        self.write('dib%d' % bits, m.build(), expect, 8)

    def true_colour(self, name, bits, top_down=False, masks=None, frames=3):
        comp = 3 if masks else 0
        extra = struct.pack('<3I', *masks) if masks else b''
        if bits == 16 and not masks:
            masks = (0x7C00, 0x03E0, 0x001F)
        m = Movie()
        m.add_stream(strh(b'vids', b'DIB ', 1, 25, frames),
                     bitmap_header(W, -H if top_down else H, bits, comp, 0, extra))
        out_bits = 24 if (bits == 16 or comp == 3 or bits == 24) else 32
        expect = []
        for _ in range(frames):
            stored, shown = [], []
            for _ in range(H):
                srow, orow = [], []
                for _ in range(W):
                    if bits == 16 or comp == 3:
                        v = self.rng.randrange(1 << bits)
                        rgb = []
                        for mask in masks:
                            shift = (mask & -mask).bit_length() - 1
                            width = bin(mask).count('1')
                            field = (v & mask) >> shift
                            rgb.append(field >> (width - 8) if width > 8 else widen(field, width))
                        srow.append(struct.pack('<H' if bits == 16 else '<I', v))
                        orow.append(tuple(rgb))
                    elif bits == 24:
                        r, g, b = (self.rng.randrange(256) for _ in range(3))
                        srow.append(bytes((b, g, r)))
                        orow.append((r, g, b))
                    else:
                        r, g, b, a = (self.rng.randrange(256) for _ in range(4))
                        srow.append(bytes((b, g, r, a)))
                        orow.append((r, g, b, a))
                line = b''.join(srow)
                stored.append(line + b'\0' * (stride(W, bits) - len(line)))
                shown.append(orow)
            m.add(b'00db', b''.join(stored if top_down else list(reversed(stored))))
            expect.append(rows_bottom_up(shown, out_bits))
        self.write(name, m.build(), expect, out_bits)

    def rle(self, bits):
        """A key frame of runs and literal runs, a delta frame that moves with the delta escape,
        an empty frame (the picture stays) and a frame that ends without an end-of-bitmap code."""
        n = 1 << bits
        pal = self.random_palette(n)
        comp = 1 if bits == 8 else 2
        m = Movie()
        m.add_stream(strh(b'vids', b'RLE ', 1, 10, 4), bitmap_header(W, H, bits, comp, n) +
                     b''.join(bytes((b, g, r, 0)) for r, g, b in pal))
        img = [[0] * W for _ in range(H)]  # top row first
        expect = []

        def put(x, y_from_bottom, v):
            if x < W:
                img[H - 1 - y_from_bottom][x] = v

        def run(count, a, b=None):
            # Encoded run: RLE8 repeats a; RLE4 alternates the two nibbles a and b.
            return bytes((count, a if bits == 8 else (a << 4) | (b if b is not None else a)))

        def literal(values):
            if bits == 8:
                data = bytes(values)
            else:
                v = values + [0] * (len(values) & 1)
                data = bytes((v[i] << 4) | v[i + 1] for i in range(0, len(v), 2))
            return bytes((0, len(values))) + data + (b'\0' if len(data) & 1 else b'')

        # Key frame: every line a run of 5, then a literal of 4, then a run to the row's end.
        key = b''
        for y in range(H):
            a, b = self.rng.randrange(n), self.rng.randrange(n)
            lit = [self.rng.randrange(n) for _ in range(4)]
            key += run(5, a, b)
            for i in range(5):
                put(i, y, a if (bits == 8 or i % 2 == 0) else b)
            key += literal(lit)
            for i, v in enumerate(lit):
                put(5 + i, y, v)
            key += run(W - 9, a)
            for i in range(W - 9):
                put(9 + i, y, a)
            key += b'\0\0'
        key += b'\0\1'
        m.add(b'00dc', key, True)
        expect.append(palette_bytes(pal) + rows_bottom_up(img, 8))
        # Delta frame: skip to (3, 1), draw a literal of 3, move by (2, 2), draw a run of 20 that
        # runs past the row's end (cut there), end the bitmap.
        lit = [self.rng.randrange(n) for _ in range(3)]
        c = self.rng.randrange(n)
        delta = b'\0\2' + bytes((3, 1)) + literal(lit) + b'\0\2' + bytes((2, 2)) + run(20, c) + b'\0\1'
        for i, v in enumerate(lit):
            put(3 + i, 1, v)
        for i in range(20):
            put(8 + i, 3, c)
        m.add(b'00dc', delta, False)
        expect.append(palette_bytes(pal) + rows_bottom_up(img, 8))
        m.add(b'00dc', b'', False)
        expect.append(palette_bytes(pal) + rows_bottom_up(img, 8))
        c = self.rng.randrange(n)
        m.add(b'00dc', run(4, c), False)
        for i in range(4):
            put(i, 0, c)
        expect.append(palette_bytes(pal) + rows_bottom_up(img, 8))
        self.write('rle%d' % bits, m.build(), expect, 8)

    def palette_changes(self):
        """Palette-change chunks before frames 1 and 3; the frames are indexed rows."""
        pal = self.random_palette(256)
        m = Movie()
        m.add_stream(strh(b'vids', b'DIB ', 1, 15, 4), bitmap_header(W, H, 8, 0, 256) +
                     b''.join(bytes((b, g, r, 0)) for r, g, b in pal))
        expect = []
        for f in range(4):
            if f in (1, 3):
                first, count = (5, 4) if f == 1 else (250, 6)
                new = self.random_palette(count)
                pal[first:first + count] = new
                m.add(b'00pc', bytes((first, count, 0, 0)) +
                      b''.join(bytes((r, g, b, 0)) for r, g, b in new), False)
            px = self.random_indices(256)
            m.add(b'00db', pack_indices(px, 8))
            expect.append(palette_bytes(pal) + rows_bottom_up(px, 8))
        self.write('palchange', m.build(), expect, 8)

    def with_sound(self, name, index='relative', rec_lists=False, damage_index=False,
                   video=True):
        """24-bit frames interleaved with 16-bit stereo PCM in chunks of varying size."""
        m = Movie(video)
        frames = 4 if video else 0
        if video:
            m.add_stream(strh(b'vids', b'DIB ', 1, 10, frames), bitmap_header(W, H, 24, 0))
        rate = 8000
        m.add_stream(strh(b'auds', b'\0\0\0\0', 4, rate * 4, 0, 4, (0, 0, 0, 0)),
                     struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16))
        sid = b'01wb' if video else b'00wb'
        pcm = b''
        expect = []
        for f in range(4):
            samples = bytes(self.rng.randrange(256) for _ in range(4 * (200 + 37 * f)))
            m.add(sid, samples)
            pcm += samples
            if video:
                px = [[tuple(self.rng.randrange(256) for _ in range(3)) for _ in range(W)]
                      for _ in range(H)]
                m.add(b'00db', rows_bottom_up(px, 24))
                expect.append(rows_bottom_up(px, 24))
        self.write(name, m.build(index, rec_lists, damage_index), expect, 24 if video else 0, pcm)


def main():
    folder = sys.argv[1]
    fx = Fixtures(folder)
    for bits in (1, 4, 8):
        fx.indexed(bits)
    fx.true_colour('dib16', 16)
    fx.true_colour('dib24', 24)
    fx.true_colour('dib32', 32)
    fx.true_colour('dib24_topdown', 24, top_down=True)
    fx.true_colour('fields565', 16, masks=(0xF800, 0x07E0, 0x001F))
    fx.true_colour('fields32', 32, masks=(0x3FF00000, 0x000FFC00, 0x000003FF))
    fx.rle(8)
    fx.rle(4)
    fx.palette_changes()
    fx.with_sound('pcm')
    fx.with_sound('pcm_absolute', index='absolute')
    fx.with_sound('pcm_noidx1_rec', index='none', rec_lists=True)
    fx.with_sound('pcm_damaged', damage_index=True)
    fx.with_sound('pcm_only', video=False)
    with open(os.path.join(folder, 'manifest'), 'w') as f:
        f.write('\n'.join(fx.manifest) + '\n')


if __name__ == '__main__':
    main()
