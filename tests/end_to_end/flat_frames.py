#!/usr/bin/env python3
"""Writes a long bare stream cheaply: FRAMES flat frames of the template stream's size, frame k
all of the 15-bit colour k + 1, so that a picture of the view tells which frame it shows. Each
frame is line 0 raw and one keep run per later line (AnimationStreamFormat.h), a few KB for
frames that take megabytes decoded.
Usage: flat_frames.py TEMPLATE.kaf FRAMES OUT.kaf (the template gives the header and the path)
"""
import struct
import sys


def main():
    template, frames, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if not 1 <= frames <= 32767:
        sys.exit("flat_frames.py: FRAMES must be 1 to 32767 (one colour each)")
    with open(template, "rb") as stream:
        head = bytearray(stream.read(163))
        head += stream.read(struct.unpack_from(">H", head, 161)[0])

    def word(i):
        return struct.unpack_from(">H", head, 1 + 2 * i)[0]

    width = word(13) | word(14) << 16
    height = word(15) | word(16) << 16
    if not 1 <= width <= 32767 or height < 2:
        sys.exit(f"flat_frames.py: {template}: a frame of {width} x {height} is not a template")
    count = frames - 1  # FrameCount: frames after the first, low word first
    struct.pack_into(">HH", head, 1 + 2 * 17, count & 0xFFFF, count >> 16)
    keep_lines = struct.pack(">h", width) * (height - 1)
    with open(out, "wb") as stream:
        stream.write(head)
        for k in range(frames):
            stream.write(struct.pack(">H", k + 1) * width + keep_lines)
        stream.write(head[1:161])  # the trailer: the header words once more


main()
