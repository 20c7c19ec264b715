#!/usr/bin/python3
"""Stills for the generic input tests, made by netpbm, ImageMagick and Pillow.

usage: make_gfile_stills.py DIR
    Writes into DIR the stills that the test opens; every picture is 40 x 24 unless its name
    says otherwise.
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageCms

folder = sys.argv[1]


def path(name):
    return os.path.join(folder, name)


def netpbm(tool, args, out):
    with open(path(out), 'wb') as f:
        subprocess.run([tool] + args + [path('src.ppm')], stdout=f, stderr=subprocess.DEVNULL, check=True)


rng = np.random.default_rng(7)
rgb = Image.fromarray(rng.integers(0, 256, (24, 40, 3), dtype=np.uint8), 'RGB')
rgb.save(path('src.ppm'))
rgba = rgb.copy()
rgba.putalpha(128)

netpbm('ppmtobmp', [], 'netpbm.bmp')
netpbm('ppmtopcx', ['-24bit'], 'netpbm.pcx')
netpbm('pnmtopng', [], 'netpbm.png')
netpbm('pnmtojpeg', [], 'netpbm.jpg')
netpbm('pnmtotiff', [], 'netpbm.tif')
subprocess.run(['convert', path('src.ppm'), '-colors', '64', path('magick.gif')], check=True)
subprocess.run(['convert', path('src.ppm'), path('magick.tga')], check=True)
subprocess.run(['convert', path('src.ppm'), '-interlace', 'JPEG', path('progressive.jpg')], check=True)
rgb.convert('P').save(path('pillow8.bmp'))
rgb.convert('L').save(path('grey.png'))
rgb.convert('L').save(path('grey.jpg'))
rgba.save(path('alpha.tga'))
greyalpha = rgb.convert('L')
greyalpha.putalpha(128)
greyalpha.save(path('greyalpha.tga'))  # 16-bit grey and alpha
rgba.save(path('alpha.png'))
rgba.save(path('alpha.tif'))
# Stored turned a quarter to the left, with the orientation that shows it upright again.
Image.fromarray(np.ascontiguousarray(np.asarray(rgb).swapaxes(0, 1)[::-1])).save(path('turned.tif'), tiffinfo={274: 6})
# TIFF sample kinds beyond the common ones: 12-bit and floating-point grey, CIE L*a*b*, and
# 16-bit CMYK in JPEG strips (made from an 8-bit one, as tiffset would), which is not read.
rgb.convert('L').convert('RGB').save(path('grey.ppm'))
subprocess.run(['convert', path('grey.png'), '-depth', '12', path('grey12.tif')], check=True)
subprocess.run(['convert', path('grey.png'), '-depth', '32', '-define', 'quantum:format=floating-point',
                path('greyfloat.tif')], check=True)
lab = ImageCms.buildTransform(ImageCms.createProfile('sRGB'), ImageCms.createProfile('LAB'), 'RGB', 'LAB')
ImageCms.applyTransform(rgb, lab).save(path('lab.tif'))
subprocess.run(['convert', path('src.ppm'), '-colorspace', 'CMYK', '-compress', 'JPEG', path('cmyk16.tif')], check=True)
subprocess.run(['/usr/bin/python3', os.path.join(os.path.dirname(__file__), '..', 'imagekit', 'make_fixtures.py'),
                'retag', path('cmyk16.tif'), '258:16/16/16/16'], check=True)
# Named without their extension by the test.
rgb.save(path('photo.png'))
rgb.save(path('scan.tif'))
rgb.save(path('shot.jpg'))
# JPEGs that are not stills here: too large a file, too wide, and one named as a movie.
Image.fromarray(rng.integers(0, 256, (1000, 1500, 3), dtype=np.uint8), 'RGB').save(path('big.jpg'), quality=100)
Image.new('RGB', (4097, 2)).save(path('wide.jpg'))
Image.new('RGB', (4097, 2)).save(path('wide.png'))
rgb.save(path('x.mov'), format='JPEG')
