"""Exits 0 when the screenshot shows the logo movie filling the rectangle X Y W H: no pixel of
the host window's magenta is left there, and the logo's orange Z shows.
Arguments: the screenshot, X, Y, W, H."""
import sys

from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
px = img.load()
magenta = orange = 0
for y in range(y0, y0 + h):
    for x in range(x0, x0 + w):
        r, g, b = px[x, y]
        magenta += (r, g, b) == (255, 0, 255)
        orange += r > 200 and 110 < g < 230 and b < 90
print(f"magenta {magenta} orange {orange} of {w * h}")
sys.exit(0 if magenta == 0 and orange > w * h // 40 else 1)
