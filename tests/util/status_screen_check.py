"""Checks a screenshot of the screen test.
  window SHOT X Y W H: the status window at that client rectangle is light grey with two
    centred lines of dark text (near 8/27 and 11/12 of its height) and a raised button with a
    label; prints "button centre X Y" last.
  buttons SHOT X Y W H: prints the centres "x y" of the buttons of the message box at that
    rectangle, left to right, one a line (runs of columns that differ from the box's
    background in its lower third)."""
import collections
import sys

from PIL import Image


def dark(p):
    return max(p) < 100


def check_window(px, x0, y0, w, h):
    grey = sum(1 for y in range(h) for x in range(w) if px[x0 + x, y0 + y] == (192, 192, 192))
    print(f"grey {grey} of {w * h}")
    ok = grey > w * h // 2
    # The button: its raised edge is the only white, and a dark label sits inside it.
    white = [(x, y) for y in range(h) for x in range(w) if px[x0 + x, y0 + y] == (255, 255, 255)]
    if not white:
        print("no button")
        return None
    bx, by = min(x for x, _ in white), min(y for _, y in white)
    bw, bh = max(x for x, _ in white) - bx + 1, max(y for _, y in white) - by + 1
    label = sum(1 for x in range(bx + 3, bx + bw - 3) for y in range(by + 3, by + bh - 3)
                if dark(px[x0 + x, y0 + y]))
    print(f"button {bx},{by} {bw}x{bh} label {label}")
    ok = ok and bw > 40 and bh > 15 and label > 20
    # Text outside the button: the two lines, each centred.
    for name, base in (("status", h * 8 // 27), ("second", h * 11 // 12)):
        cols = [x for x in range(w) for y in range(max(0, base - 16), min(h, base + 4))
                if not (bx <= x < bx + bw and by <= y < by + bh) and dark(px[x0 + x, y0 + y])]
        centre = (min(cols) + max(cols)) / 2 if cols else -1
        print(f"{name} dark {len(cols)} centre {centre} of {w / 2}")
        ok = ok and len(cols) > 30 and abs(centre - w / 2) <= 4
    return (x0 + bx + bw // 2, y0 + by + bh // 2) if ok else None


def buttons(px, x0, y0, w, h):
    bg = collections.Counter(px[x0 + x, y0 + y] for y in range(h) for x in range(w)).most_common(1)[0][0]
    top = h * 2 // 3
    cols = [any(px[x0 + x, y0 + y] != bg for y in range(top, h - 2)) for x in range(2, w - 2)]
    runs, start = [], None
    for i, c in enumerate(cols + [False]):
        if c and start is None:
            start = i
        elif not c and start is not None:
            if i - start > 10:
                runs.append((start + 2, i + 2))
            start = None
    for a, b in runs:
        rows = [y for y in range(top, h - 2) if any(px[x0 + x, y0 + y] != bg for x in range(a, b))]
        print(f"{x0 + (a + b) // 2} {y0 + (min(rows) + max(rows)) // 2}")
    return True


img = Image.open(sys.argv[2]).convert("RGB")
px = img.load()
x, y, w, h = (int(v) for v in sys.argv[3:7])
if sys.argv[1] == "window":
    button = check_window(px, x, y, w, h)
    if button:
        print(f"button centre {button[0]} {button[1]}")
    sys.exit(0 if button else 1)
buttons(px, x, y, w, h)
