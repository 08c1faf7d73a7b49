#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Presses keys on the X display of $DISPLAY through the XTEST extension, as a person at the
keyboard would: the pointer is put over the window first (without a window manager the window
under the pointer has the focus).

    press-keys.py COMBO...      e.g. Control_L+Tab Control_L+Tab
"""
import ctypes
import sys
import time


def main():
    xlib = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                        ctypes.c_ulong]
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("press-keys.py: cannot open the display")
    xtest.XTestFakeMotionEvent(display, -1, 200, 200, 0)
    for combo in sys.argv[1:]:
        codes = [xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(key.encode()))
                 for key in combo.split("+")]
        if 0 in codes:
            sys.exit(f"press-keys.py: no key for {combo}")
        for code in codes:
            xtest.XTestFakeKeyEvent(display, code, 1, 0)
        for code in reversed(codes):
            xtest.XTestFakeKeyEvent(display, code, 0, 0)
        xlib.XFlush(display)
        time.sleep(0.5)
    xlib.XCloseDisplay(display)


if __name__ == "__main__":
    main()
