#!/usr/bin/env python3
"""The web page's font: the 256 glyphs of a PSF console font of 8 x 16 pixels (code
page 866 order, as console-data's cp866-8x16 has them), 16 bytes each, one a row,
the leftmost pixel in the high bit: 4096 bytes.

Usage: web_font.py FONT.psf[.gz] OUT.bin
"""
import gzip
import sys


def Glyphs(data):
    if data[:2] == b"\x36\x04":
        return data[3], 8, 4
    if data[:4] == b"\x72\xb5\x4a\x86":
        fields = [int.from_bytes(data[i:i + 4], "little") for i in range(0, 32, 4)]
        return fields[6], fields[7], fields[2]
    raise ValueError("not a PSF console font")


def main():
    source, out = sys.argv[1], sys.argv[2]
    data = gzip.open(source).read() if source.endswith(".gz") else open(source, "rb").read()
    height, width, offset = Glyphs(data)
    if (width, height) != (8, 16):
        sys.exit(f"{source}: glyphs of {width} x {height}, the page wants 8 x 16")
    glyphs = data[offset:offset + 256 * 16]
    if len(glyphs) != 4096:
        sys.exit(f"{source}: fewer than 256 glyphs")
    with open(out, "wb") as f:
        f.write(glyphs)


if __name__ == "__main__":
    main()
