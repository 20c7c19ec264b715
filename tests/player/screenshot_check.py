"""Exits 0 when the screenshot shows the logo movie: its orange Z and white ring."""
import sys

from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
orange = sum(1 for y in range(h) for x in range(w)
             if px[x, y][0] > 200 and 110 < px[x, y][1] < 230 and px[x, y][2] < 90)
ring = sum(1 for y in range(h) for x in range(w) if min(px[x, y]) > 210)
print(f"orange {orange} ring {ring}")
sys.exit(0 if orange > 3000 and ring > 1500 else 1)
