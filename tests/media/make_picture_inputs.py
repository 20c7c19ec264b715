#!/usr/bin/python3
"""Picture inputs for the generic input's frames decoded into its output, made by Pillow and
ImageMagick: numbered still sequences, a list of stills of several sizes and Motion JPEG AVI
files (written with make_avi_fixtures.py's layout).

usage: make_picture_inputs.py DIR
    Writes into DIR (pictures 24 x 16 unless said otherwise):
    c01.jpg-c05.jpg  colour JPEG stills; c03.jpg is cut inside its scan (it does not load)
    p01.png-p05.png  RGB PNG stills, p02.png interlaced (ImageMagick), p04.png with alpha
    mixed.lst        the stills m1.jpg (24 x 16), m2.png and m3.jpg (30 x 14), m4.jpg
                     (20 x 18), m5.bmp (24 x 16) and m6.png (24 x 16) in turn
    movie.avi        Motion JPEG frames: colour, grey, an empty chunk, a cut frame, a frame of
                     32 x 20, CMYK, progressive
"""
import io
import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'avi'))
import make_avi_fixtures as fx  # noqa: E402

folder = sys.argv[1]
rng = np.random.default_rng(43)
W, H = 24, 16


def path(name):
    return os.path.join(folder, name)


def picture(w, h):
    return Image.fromarray(rng.integers(0, 256, (h, w, 3), dtype=np.uint8), 'RGB')


def jpeg(im, **options):
    out = io.BytesIO()
    im.save(out, 'JPEG', quality=85, **options)
    return out.getvalue()


def write(name, data):
    with open(path(name), 'wb') as f:
        f.write(data)


for k in range(5):
    data = jpeg(picture(W, H))
    write('c%02d.jpg' % (k + 1), data[:-150] if k == 2 else data)
for k in range(5):
    im = picture(W, H)
    if k == 3:
        im.putalpha(Image.fromarray(rng.integers(0, 256, (H, W), dtype=np.uint8), 'L'))
    im.save(path('p%02d.png' % (k + 1)))
subprocess.run(['convert', path('p02.png'), '-interlace', 'PNG', path('p02.png')], check=True)

write('m1.jpg', jpeg(picture(W, H)))
picture(30, 14).save(path('m2.png'))
write('m3.jpg', jpeg(picture(30, 14)))
write('m4.jpg', jpeg(picture(20, 18)))
picture(W, H).save(path('m5.bmp'))
picture(W, H).save(path('m6.png'))
with open(path('mixed.lst'), 'w') as f:  # entries by full name: a list's names are the caller's
    f.write(''.join(path('m%d.%s\n' % (k + 1, ext)) for k, ext in enumerate(['jpg', 'png', 'jpg', 'jpg', 'bmp', 'png'])))

frames = [jpeg(picture(W, H)), jpeg(picture(W, H).convert('L')), b'', jpeg(picture(W, H))[:200],
          jpeg(picture(32, 20)), jpeg(picture(W, H).convert('CMYK')),
          jpeg(picture(W, H), progressive=True)]
fx.W, fx.H = W, H
movie = fx.Movie()
movie.add_stream(fx.strh(b'vids', b'MJPG', 1, 25, len(frames)),
                 fx.bitmap_header(W, H, 24, struct.unpack('<I', b'MJPG')[0]))
for data in frames:
    movie.add(b'00dc', data)
write('movie.avi', movie.build())
