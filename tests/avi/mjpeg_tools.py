#!/usr/bin/python3
"""Motion JPEG files of an independent tool set (mjpegtools), and its view of ours.

usage: mjpeg_tools.py make DIR
    Writes DIR/lav.avi (yuv2lav -f a, with a PCM track added by lavaddwav) from frames drawn
    here, and beside it what a reader must get back: DIR/lav.frames (each JPEG frame decoded by
    djpeg into a bottom-up 24-bit BMP's pixel rows) and DIR/lav.pcm (the WAVE file's samples).
    Prints the frame count, the width and the height.
    Also DIR/nodht.avi and DIR/nodht.frames: cjpeg's frames (standard Huffman tables) with
    their DHT segments taken out, as Motion JPEG writers may store them, in a file written with
    make_avi_fixtures.py's layout; the expected rows are djpeg's of the frames before.
    And DIR/fields.avi with DIR/fields.frames: an interlaced file (ppmtoy4m -I t, yuv2lav -I 1)
    whose chunks hold two JPEG fields; the expected rows weave djpeg's fields, the first field
    on the top line unless its AVI1 marker gives polarity 2.  DIR/fields_odd.avi is the same
    file with a frame one line shorter (its .frames leave the last woven line out).
usage: mjpeg_tools.py check FILE.avi FRAMES.raw WIDTH HEIGHT COUNT
    Decodes FILE.avi with lav2yuv and compares each frame's planes with those of the bottom-up
    BGR rows of FRAMES.raw, within what JPEG coding loses.
"""
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

W, H, N = 96, 64, 6


def riff_chunks(data, start, end):
    pos = start
    while pos + 8 <= end:
        cid, size = data[pos:pos + 4], struct.unpack_from('<I', data, pos + 4)[0]
        yield pos, cid, size
        pos += 8 + size + (size & 1)


def video_chunks(data):
    """The data of stream 0's chunks, in file order, from the movi list."""
    out = []

    def walk(start, end):
        for pos, cid, size in riff_chunks(data, start, end):
            if cid == b'LIST' and data[pos + 8:pos + 12] in (b'movi', b'rec '):
                walk(pos + 12, pos + 8 + size)
            elif cid[:2] == b'00' and cid[2:] in (b'db', b'dc'):
                out.append(data[pos + 8:pos + 8 + size])

    for pos, cid, size in riff_chunks(data, 12, len(data)):
        if cid == b'LIST' and data[pos + 8:pos + 12] == b'movi':
            walk(pos + 12, pos + 8 + size)
    return out


def strip_dht(jpeg):
    """The JPEG without its DHT segments (markers before the scan only)."""
    out, pos = jpeg[:2], 2
    while pos < len(jpeg):
        marker, length = jpeg[pos + 1], struct.unpack_from('>H', jpeg, pos + 2)[0]
        if marker == 0xDA:
            return out + jpeg[pos:]
        if marker != 0xC4:
            out += jpeg[pos:pos + 2 + length]
        pos += 2 + length
    return out


def make_without_tables(folder, ppms):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_avi_fixtures as fx
    fx.W, fx.H = W, H
    m = fx.Movie()
    m.add_stream(fx.strh(b'vids', b'MJPG', 1, 25, len(ppms)),
                 fx.bitmap_header(W, H, 24, struct.unpack('<I', b'MJPG')[0]))
    frames = b''
    for k, ppm in enumerate(ppms):
        jpeg = subprocess.run(['cjpeg', '-quality', '80'], input=ppm, capture_output=True, check=True).stdout
        jpg = os.path.join(folder, 'tables%d.jpg' % k)
        open(jpg, 'wb').write(jpeg)
        bmp = subprocess.run(['djpeg', '-bmp', jpg], capture_output=True, check=True).stdout
        offset = struct.unpack_from('<I', bmp, 10)[0]
        frames += bmp[offset:offset + ((W * 3 + 3) & ~3) * H]
        m.add(b'00dc', strip_dht(jpeg))
    open(os.path.join(folder, 'nodht.avi'), 'wb').write(m.build())
    open(os.path.join(folder, 'nodht.frames'), 'wb').write(frames)


def bmp_rows(folder, jpeg, width, height):
    """djpeg's decoding of a JPEG as rows from the top, each width x 3 bytes."""
    jpg = os.path.join(folder, 'field.jpg')
    open(jpg, 'wb').write(jpeg)
    bmp = subprocess.run(['djpeg', '-bmp', jpg], capture_output=True, check=True).stdout
    offset, stride = struct.unpack_from('<I', bmp, 10)[0], (width * 3 + 3) & ~3
    return [bmp[offset + stride * (height - 1 - y):offset + stride * (height - 1 - y) + width * 3]
            for y in range(height)]


def tables(jpeg):
    """The DQT and DHT segments in front of a JPEG's scan."""
    out, pos = b'', 2
    while pos + 4 <= len(jpeg) and jpeg[pos + 1] != 0xDA:
        length = struct.unpack_from('>H', jpeg, pos + 2)[0]
        if jpeg[pos + 1] in (0xDB, 0xC4):
            out += jpeg[pos:pos + 2 + length]
        pos += 2 + length
    return out


def make_fields(folder, ppm_frames):
    avi = os.path.join(folder, 'fields.avi')
    y4m = subprocess.run(['ppmtoy4m', '-F', '25:1', '-I', 't', '-S', '420jpeg'], input=b''.join(ppm_frames),
                         capture_output=True, check=True).stdout
    subprocess.run(['yuv2lav', '-f', 'a', '-I', '1', '-q', '85', '-o', avi], input=y4m, capture_output=True,
                   check=True)
    data = open(avi, 'rb').read()
    strf = data.find(b'strf')
    width, height = struct.unpack_from('<ii', data, strf + 12)
    stride = (width * 3 + 3) & ~3
    # The same chunks in a frame one line shorter: the second field's last line falls outside.
    odd_height = height - 1
    frames, odd = b'', b''
    for chunk in video_chunks(data):
        split = chunk.find(b'\xff\xd9\xff\xd8') + 2
        if split < 2:
            sys.exit('fields.avi: a chunk without two fields')
        # The second field may leave out the tables: the first field's hold for it.
        first, second = chunk[:split], chunk[split:]
        second = second[:2] + tables(first) + second[2:]
        marker = first.find(b'AVI1')
        polarity = first[marker + 4] if marker >= 0 else 1
        fh = struct.unpack_from('>H', first, first.find(b'\xff\xc0') + 5)[0]
        fields = [bmp_rows(folder, first, width, fh), bmp_rows(folder, second, width, fh)]
        if polarity == 2:
            fields.reverse()
        lines = [fields[y % 2][y // 2] for y in range(height)]
        frames += b''.join(line + b'\0' * (stride - width * 3) for line in reversed(lines))
        odd += b''.join(line + b'\0' * (stride - width * 3) for line in reversed(lines[:odd_height]))
    open(os.path.join(folder, 'fields.frames'), 'wb').write(frames)
    open(os.path.join(folder, 'fields_odd.frames'), 'wb').write(odd)
    patched = bytearray(data)
    struct.pack_into('<i', patched, strf + 16, odd_height)
    open(os.path.join(folder, 'fields_odd.avi'), 'wb').write(patched)


def make(folder):
    ppm = b''
    ppms = []
    for i in range(N):
        y, x = np.mgrid[0:H, 0:W]
        a = np.stack([(x * 2 + i * 30) % 256, (y * 3 + x) % 256, (128 + 40 * np.sin((x + y + i) / 7.0))],
                     axis=-1).astype(np.uint8)
        a[10:20, 10 + 8 * i:30 + 8 * i] = (250, 20, 20)
        path = os.path.join(folder, 'src.ppm')
        Image.fromarray(a).save(path)
        ppms.append(open(path, 'rb').read())
        ppm += ppms[-1]
    video, wav, avi = (os.path.join(folder, n) for n in ('lav_video.avi', 'lav.wav', 'lav.avi'))
    y4m = subprocess.run(['ppmtoy4m', '-F', '25:1', '-S', '420jpeg'], input=ppm, capture_output=True,
                         check=True).stdout
    subprocess.run(['yuv2lav', '-f', 'a', '-q', '85', '-o', video], input=y4m, capture_output=True, check=True)
    subprocess.run(['sox', '-n', '-r', '22050', '-c', '2', '-b', '16', wav, 'synth', '%f' % (N / 25.0),
                    'sine', '300-3000'], check=True)
    subprocess.run(['lavaddwav', video, wav, avi], capture_output=True, check=True)
    frames = b''
    for k, jpeg in enumerate(video_chunks(open(avi, 'rb').read())):
        jpg = os.path.join(folder, 'frame%d.jpg' % k)
        open(jpg, 'wb').write(jpeg)
        bmp = subprocess.run(['djpeg', '-bmp', jpg], capture_output=True, check=True).stdout
        offset = struct.unpack_from('<I', bmp, 10)[0]
        frames += bmp[offset:offset + ((W * 3 + 3) & ~3) * H]
    open(os.path.join(folder, 'lav.frames'), 'wb').write(frames)
    w = open(wav, 'rb').read()
    for pos, cid, size in riff_chunks(w, 12, len(w)):
        if cid == b'data':
            open(os.path.join(folder, 'lav.pcm'), 'wb').write(w[pos + 8:pos + 8 + size])
    make_without_tables(folder, ppms)
    make_fields(folder, ppms)
    print(N, W, H)


def check(avi, raw, width, height, count):
    """lav2yuv's 4:2:0 planes (full-range JPEG values, as it passes them on) against the planes
    of the expected rows by the JFIF equations."""
    stride = (width * 3 + 3) & ~3
    want = np.frombuffer(open(raw, 'rb').read(), np.uint8)
    y4m = subprocess.run(['lav2yuv', avi], capture_output=True, check=True).stdout
    pos = y4m.index(b'\n') + 1
    if b' C420' not in y4m[:pos] or (b' W%d ' % width) not in y4m[:pos] or (b' H%d ' % height) not in y4m[:pos]:
        sys.exit('lav2yuv: unexpected stream header %r' % y4m[:pos])
    luma, chroma = width * height, (width // 2) * (height // 2)
    frames = 0
    while pos < len(y4m):
        pos = y4m.index(b'\n', pos) + 1  # FRAME line
        planes = np.frombuffer(y4m[pos:pos + luma + 2 * chroma], np.uint8).astype(float)
        pos += luma + 2 * chroma
        k = frames
        frames += 1
        if frames > count:
            break
        rows = want[k * stride * height:(k + 1) * stride * height].reshape(height, stride)[::-1, :width * 3]
        bgr = rows.reshape(height, width, 3).astype(float)
        b, g, r = bgr[:, :, 0], bgr[:, :, 1], bgr[:, :, 2]
        y = 0.299 * r + 0.587 * g + 0.114 * b
        cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
        cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
        sub = lambda p: p.reshape(height // 2, 2, width // 2, 2).mean(axis=(1, 3))
        for name, got, ref, mean, most in (('Y', planes[:luma].reshape(height, width), y, 2.5, 40),
                                           ('Cb', planes[luma:luma + chroma].reshape(height // 2, width // 2),
                                            sub(cb), 2.5, 40),
                                           ('Cr', planes[luma + chroma:].reshape(height // 2, width // 2),
                                            sub(cr), 2.5, 40)):
            diff = np.abs(got - ref)
            if diff.mean() > mean or diff.max() > most:
                sys.exit('frame %d %s differs: mean %.2f, max %.1f' % (k, name, diff.mean(), diff.max()))
    if frames != count:
        sys.exit('lav2yuv gave %d frames, not %d' % (frames, count))


def main():
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:7]))


if __name__ == '__main__':
    main()
