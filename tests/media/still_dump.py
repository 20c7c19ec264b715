#!/usr/bin/python3
"""Pillow's reading of still images.

usage: still_dump.py OUT WIDTH HEIGHT FILE...
    Writes the red, green, blue bytes of each file's pixels, top row first, one file after
    another, to OUT; fails when a file does not open or is not WIDTH x HEIGHT.
"""
import sys

from PIL import Image


def main():
    out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = bytearray()
    for name in sys.argv[4:]:
        with Image.open(name) as image:
            if image.size != (width, height):
                sys.exit('%s: %dx%d' % (name, image.size[0], image.size[1]))
            data += image.convert('RGB').tobytes()
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
