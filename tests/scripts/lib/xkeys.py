#!/usr/bin/env python3
"""Keys and window sizes through the X server's XTest extension, for the tests that drive a real window.

  xkeys.py CHORD...    each CHORD pressed and let go in turn: keysym names, "+" between keys held together
                       (Control_L+F5); resize:WINDOW_ID:WIDTHxHEIGHT resizes a window instead

Imported, XKeys().press(chord) does the same for one chord. Exit code 2 when libXtst or the display is missing;
available() says whether they are there.
"""
import ctypes
import sys
import time


class XKeys:
    def __init__(self):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise OSError("no X display could be opened")

    def press(self, chord):
        """Presses the keys of the chord in order and lets them go in the reverse order."""
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
                 for key in chord.split("+")]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.05)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def resize(self, window, width, height):
        self.x11.XResizeWindow(self.display, window, width, height)
        self.x11.XFlush(self.display)


def available():
    try:
        ctypes.cdll.LoadLibrary("libX11.so.6")
        ctypes.cdll.LoadLibrary("libXtst.so.6")
        return True
    except OSError:
        return False


def main(chords):
    try:
        keys = XKeys()
    except OSError as error:
        print(f"xkeys.py: {error}", file=sys.stderr)
        return 2
    for chord in chords:
        if chord.startswith("resize:"):
            _, window, size = chord.split(":")
            width, height = size.split("x")
            keys.resize(int(window, 0), int(width), int(height))
            time.sleep(0.3)
        else:
            keys.press(chord)
            time.sleep(0.15)
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--available"]:
        sys.exit(0 if available() else 2)
    sys.exit(main(sys.argv[1:]))
