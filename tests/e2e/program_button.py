#!/usr/bin/python3
# Where a button of a running program stands on screen, and whether it is drawn there: the
# showing push button that holds a label reading <label>, found through the accessibility bus
# in the windows of the program with process id <pid>. Prints "x y width height drawn" (screen
# pixels; drawn is 1 when the button's box holds the several colours of a drawn button, 0 while
# it is laid out but not painted, as in a bar that has not faded in yet). Status 1 when no such
# button shows.
# Usage: program_button.py <pid> <label>
import ctypes
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

pid, label = int(sys.argv[1]), sys.argv[2]


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def children(node):
    try:
        return [c for c in (node.get_child_at_index(i) for i in range(node.get_child_count())) if c is not None]
    except Exception:
        return []


def holds_label(node, depth=0):
    for child in children(node):
        try:
            if child.get_role() == Atspi.Role.LABEL and child.get_name() == label:
                return True
        except Exception:
            continue
        if depth < 4 and holds_label(child, depth + 1):
            return True
    return False


def find(node, depth=0):
    # Only what shows is looked into: hidden pages and windows hold many more widgets.
    for child in children(node):
        if not showing(child):
            continue
        try:
            role = child.get_role()
        except Exception:
            continue
        if role == Atspi.Role.PUSH_BUTTON and holds_label(child):
            return child
        if depth < 40:
            found = find(child, depth + 1)
            if found is not None:
                return found
    return None


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_uint8)), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


def colours(x, y, w, h):
    # The screen's pixels in the box, read from the root window (no compositor: what shows).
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
        return 0
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, w, h, ~0 & 0xFFFFFFFFFFFFFFFF, 2)
    if not image or image.contents.bits_per_pixel != 32:
        return 0
    img = image.contents
    seen = set()
    for row in range(img.height):
        line = ctypes.string_at(ctypes.addressof(img.data.contents) + row * img.bytes_per_line, img.width * 4)
        seen.update(line[i:i + 3] for i in range(0, len(line), 4))
    return len(seen)


app = application(pid)
button = find(app) if app is not None else None
if button is None:
    sys.exit(1)
box = button.get_extents(Atspi.CoordType.SCREEN)
if box.width <= 0 or box.height <= 0:
    sys.exit(1)
# A painted capsule: its border, its label's letters smoothed against the fill, its key caps.
# A box the bar has not painted yet holds the launcher's background alone.
drawn = colours(box.x, box.y, box.width, box.height) >= 8
print(box.x, box.y, box.width, box.height, 1 if drawn else 0)
