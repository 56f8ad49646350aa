#!/usr/bin/python3
# Where the Result page's Insert button is drawn in the launcher, found by its pixels: the
# capsule at the right end of the answer's action bar, the lowest box in the right half of the
# launcher's content whose pixels differ from the page's background in a run 40 to 160 pixels
# long and 18 to 40 pixels high. (The program's own windows show to the accessibility bus only
# when its support was on as the program started, not in the session that turned it on.)
# Prints "x y" (the button's centre, on the screen); status 1 while no such box is drawn (the
# action bar is painted only once the answer has ended). With a third argument, the launcher's
# pixels are also written there as a PPM picture.
# Usage: insert_button.py <launcher window id> [picture.ppm]
import ctypes
import subprocess
import sys


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_uint8)), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


def geometry(window):
    info = subprocess.run(['xwininfo', '-id', window], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(':')
        values[key] = value.strip()
    try:
        return [int(values[k]) for k in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height')]
    except (KeyError, ValueError):
        return None


def pixels(x, y, w, h):
    # The screen's pixels in the box, read from the root window (no compositor: what shows), as
    # rows of (red, green, blue) byte triples.
    xlib = ctypes.CDLL('libX11.so.6')
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        return None
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, w, h, 0xFFFFFFFFFFFFFFFF, 2)
    if not image or image.contents.bits_per_pixel != 32:
        return None
    img = image.contents
    rows = []
    for row in range(img.height):
        line = ctypes.string_at(ctypes.addressof(img.data.contents) + row * img.bytes_per_line, img.width * 4)
        # Little-endian 32-bit pixels: blue, green, red, unused.
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
    return rows


def find(rows):
    h, w = len(rows), len(rows[0])
    background = rows[h - 5][w // 2]

    def differs(x, y):
        p = rows[y][x]
        return sum(abs(p[k] - background[k]) for k in range(3)) > 12

    for y in range(h - 30, 60, -1):
        runs, start = [], None
        for x in range(w // 2, w - 8):
            if differs(x, y):
                start = x if start is None else start
            elif start is not None:
                runs.append((start, x - start))
                start = None
        if start is not None:
            runs.append((start, w - 8 - start))
        runs = [r for r in runs if 40 <= r[1] <= 160]
        if not runs:
            continue
        x0, length = runs[-1]
        # The capsule's rows: upwards from its bottom border while its columns hold a drawn pixel
        # (its rounded ends, icon, title and key caps; its inside is the page's colour).
        top = y
        while top > 0 and any(differs(x, top - 1) for x in range(max(0, x0 - 16), min(w, x0 + length + 16))):
            top -= 1
        if not 18 <= y - top + 1 <= 40:
            return None
        return x0 + length // 2, (top + y) // 2
    return None


box = geometry(sys.argv[1])
rows = pixels(*box) if box and box[2] > 100 and box[3] > 100 else None
if not rows:
    sys.exit(1)
if len(sys.argv) > 2:
    with open(sys.argv[2], 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (len(rows[0]), len(rows)) + bytes(c for row in rows for p in row for c in p))
found = find(rows)
if not found:
    sys.exit(1)
print(box[0] + found[0], box[1] + found[1])
