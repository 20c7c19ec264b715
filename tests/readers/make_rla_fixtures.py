#!/usr/bin/python3
"""RLA and RPF stills written from the published Wavefront layout.

usage: make_rla_fixtures.py DIR
    Writes DIR/NAME.rla for each case below, with DIR/NAME.info (width, height, images per
    row, matte; one 'key value' line each) and DIR/NAME.out: the rows that the reader gives,
    top first, width x images pixels of blue, green, red, alpha each.  The picture comes
    first (alpha from the matte, 255 without one); the extra images follow to its right:
    depth from 0 (255) down to -1000 (0) in alpha of image 1, the normal's three 8-bit fields
    as grey in images 1 to 3, U and V mapped from 0..1 into alpha.  Also bad_bits.rla,
    bad_channels.rla and bad_revision.rla, which must not open.
"""
import math
import os
import struct
import sys

LETTERS = 'ZEOUNRCBIGTVWM'
PLANES = [4, 1, 2, 8, 4, 4, 1, 3, 2, 3, 3, 8, 3, 2]


def rle(values):
    """One channel's bytes as packets: runs of three or more repeat, the rest are literals."""
    out, i, n = b'', 0, len(values)
    while i < n:
        j = i
        while j < n and j - i < 128 and values[j] == values[i]:
            j += 1
        if j - i >= 3:
            out += struct.pack('>bB', j - i - 1, values[i])
            i = j
            continue
        j = i
        while j < n and j - i < 128 and not (j + 2 < n and values[j] == values[j + 1] == values[j + 2]):
            j += 1
        out += struct.pack('>b', -(j - i)) + bytes(values[i:j])
        i = j
    return struct.pack('>H', len(out)) + out


def header(width, height, mattes, program, channels=3, bits=8, revision=0xFFFE):
    h = bytearray(740)
    struct.pack_into('>8h', h, 0, 0, width - 1, 0, height - 1, 0, width - 1, 0, height - 1)
    struct.pack_into('>hhhhhH', h, 16, 1, 0, channels, mattes, 0, revision)
    h[28:28 + 3] = b'2.2'
    h[400:400 + len(program)] = program.encode('latin-1')
    h[580:583] = b'rgb'
    struct.pack_into('>hhh', h, 658, bits, 0, 8)
    return bytes(h)


def float_planes(values):
    words = [struct.pack('>f', v) for v in values]
    return [[w[k] for w in words] for k in range(4)]


def u32_planes(values):
    words = [struct.pack('>I', v) for v in values]
    return [[w[k] for w in words] for k in range(4)]


def unit_byte(v):
    v = struct.unpack('>f', struct.pack('>f', v))[0]
    if not v > 0:
        return 0
    if v >= 1:
        return 255
    return round(v * 255 + 0.5)


def depth_byte(v):
    v = struct.unpack('>f', struct.pack('>f', v))[0]
    if not v > -1000:
        return 0
    if v >= 0:
        return 255
    return round((v + 1000) * 255 / 1000 + 0.5)


def images_of(mask):
    if 'N' in mask or ('Z' in mask and 'U' in mask):
        return 4
    return 3 if 'U' in mask else 2 if 'Z' in mask else 1


def write(folder, name, width, height, mattes, program, picture, gbuffer, channels=3, bits=8, revision=0xFFFE):
    """picture(x, y) gives (r, g, b, matte) with y from the top; gbuffer(x, y) gives the
    Z, U, V floats and the N word."""
    shown = program[program.index('(') + 1:] if '(' in program else ''
    mask = ''.join(c for c in LETTERS if c in shown)
    rows = []
    for y in range(height):  # top first
        px = [picture(x, y) for x in range(width)]
        g = [gbuffer(x, y) for x in range(width)]
        data = b''.join(rle([p[c] for p in px]) for c in range(3))
        for m in range(mattes):
            data += rle([p[3] if m == 0 else (p[3] ^ 0x55) for p in px])
        for letter in mask:
            if letter == 'Z':
                planes = float_planes([v[0] for v in g])
            elif letter == 'U':
                planes = float_planes([v[1] for v in g]) + float_planes([v[2] for v in g])
            elif letter == 'N':
                planes = u32_planes([v[3] for v in g])
            else:
                planes = [[(x * 11 + k) % 256 for x in range(width)] for k in range(PLANES[LETTERS.index(letter)])]
            data += b''.join(rle(p) for p in planes)
        rows.append(data)
    start = 740 + 4 * height
    offsets, body = [], b''
    for data in reversed(rows):  # stored from the bottom row up
        offsets.append(start + len(body))
        body += data
    with open(os.path.join(folder, name + '.rla'), 'wb') as f:
        f.write(header(width, height, mattes, program, channels, bits, revision))
        f.write(b''.join(struct.pack('>I', o) for o in offsets) + body)
    images = images_of(mask)
    want = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, m = picture(x, y)
            want += bytes((b, g, r, m if mattes else 255))
        extra = [[0, 0, 0, 0] for _ in range(width * (images - 1))]
        z = 'Z' in mask
        for x in range(width):
            zv, uv, vv, nv = gbuffer(x, y)
            if z:
                extra[x][3] = depth_byte(zv)
            if 'U' in mask:
                extra[(2 if z else 1) * width + x][3] = unit_byte(uv)
                extra[(1 if z else 0) * width + x][3] = unit_byte(vv)
            if 'N' in mask:
                for i, shift in enumerate((22, 12, 2)):
                    extra[i * width + x][0:3] = [(nv >> shift) & 255] * 3
        want += b''.join(bytes(p) for p in extra)
    with open(os.path.join(folder, name + '.out'), 'wb') as f:
        f.write(want)
    with open(os.path.join(folder, name + '.info'), 'w') as f:
        f.write('width %d\nheight %d\nimages %d\nmatte %d\n' % (width, height, images, int(mattes > 0)))


def make(folder):
    def colours(x, y):
        return ((x * 29 + y * 7) % 256, (y * 41) % 256, 200 if x < 3 else (x * y) % 256, (x * 60 + y * 3) % 256)

    units = [0.5, -0.1, 1.2, 0.25, 0.999, 0.0, 1.0, 0.75]

    def gbuf(x, y):
        return (-x * 97.5 - y * 211.0 + (0.5 if x == 0 else 0), units[(x + y) % len(units)],
                units[(x * 3 + y) % len(units)], (x * 2654435761 + y * 40503) & 0xFFFFFFFF)

    write(folder, 'plain', 7, 5, 0, 'renderer', colours, gbuf)
    write(folder, 'matte_z', 9, 4, 1, 'max (Z)', colours, gbuf, revision=0xFFFD)
    write(folder, 'u_only', 5, 3, 1, 'max (U)', colours, gbuf)
    write(folder, 'zun', 6, 3, 1, 'rpf (ZUN)', colours, gbuf)
    # A channel that is not shown sits between the shown ones and is passed over; two mattes.
    write(folder, 'skipped', 5, 2, 2, 'rpf (NEZU) more', colours, gbuf)
    # A full-size frame: flat areas make long runs.
    write(folder, 'large', 640, 480, 1, '3ds (Z U N)',
          lambda x, y: (x // 80 * 30, y // 60 * 30, 128, 255), lambda x, y: (-5.0 * (x // 64), 0.5, 0.25, y << 12))
    for name, kw in (('bad_bits', {'bits': 16}), ('bad_channels', {'channels': 4}), ('bad_revision', {'revision': 0})):
        write(folder, name, 4, 2, 0, 'x', colours, gbuf, **kw)


if __name__ == '__main__':
    make(sys.argv[1])
