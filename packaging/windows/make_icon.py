#!/usr/bin/env python3
# Skyward (MIT licence): writes a Windows icon file holding the given PNG icons as they are (an ICO entry may be
# a whole PNG file, on Windows Vista and later).
#   make_icon.py OUT.ico ICON.png...
import struct
import sys

images = [open(path, 'rb').read() for path in sys.argv[2:]]
offset = 6 + 16 * len(images)
header = struct.pack('<HHH', 0, 1, len(images))
entries = b''
for png in images:
    width, height = struct.unpack('>II', png[16:24])  # the IHDR chunk
    # 256 is written as 0; colour count 0, one plane, 32 bits a pixel
    entries += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
with open(sys.argv[1], 'wb') as out:
    out.write(header + entries + b''.join(images))
