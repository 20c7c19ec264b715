"""Exits 0 when the screenshot shows the logo movie: its orange Z and white ring.  With the
argument "stats", the yellow statistics line must also show, above the picture."""
import sys

from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
orange_rows, ring_rows, yellow_rows = [], [], []
for y in range(h):
    for x in range(w):
        r, g, b = px[x, y]
        if r > 200 and 110 < g < 230 and b < 90:
            orange_rows.append(y)
        if min(r, g, b) > 210:
            ring_rows.append(y)
        if r > 200 and g > 200 and b < 40 and abs(r - g) < 8:
            yellow_rows.append(y)
print(f"orange {len(orange_rows)} ring {len(ring_rows)} yellow {len(yellow_rows)}")
ok = len(orange_rows) > 3000 and len(ring_rows) > 1500
if len(sys.argv) > 2 and sys.argv[2] == "stats":
    # The logo's Z is itself yellow-orange: only pure yellow above the ring counts as the line.
    top = min(ring_rows) if ring_rows else h
    line = [y for y in yellow_rows if y < top]
    print(f"line rows {min(line) if line else None}..{max(line) if line else None}, picture from {top}")
    ok = ok and len(line) > 200 and top - max(line) < 60
sys.exit(0 if ok else 1)
