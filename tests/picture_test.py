#!/usr/bin/env python3
"""The README picture's script on a real run: the PNG it writes is the 80 x 50 screen,
cell by cell in the console font and the DOS colours.

Usage: picture_test.py APP SOURCE_DIR"""
import gzip
import os
import subprocess
import sys
import tempfile
import zlib

app, source = sys.argv[1], sys.argv[2]
font = "/usr/share/consolefonts/cp866-8x16.psf.gz"
cellWidth, cellHeight = 8, 16
palette = {
    "black": (0, 0, 0), "blue": (0, 0, 0xAA), "brown": (0xAA, 0x55, 0),
    "light grey": (0xAA, 0xAA, 0xAA), "light green": (0x55, 0xFF, 0x55),
    "yellow": (0xFF, 0xFF, 0x55), "white": (0xFF, 0xFF, 0xFF),
}
failures = 0


def Fail(message):
    global failures
    failures += 1
    print("FAIL:", message)


def ReadPng(path):
    """Width, height and rows of RGB triples of a palette PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    position, chunks, idat = 8, {}, b""
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        crc = int.from_bytes(data[position + 8 + length:position + 12 + length], "big")
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        position += 12 + length
    header = chunks[b"IHDR"]
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colourType = header[8], header[9]
    assert colourType == 3 and depth in (1, 2, 4, 8), f"not a palette PNG: {colourType}/{depth}"
    colours = [tuple(chunks[b"PLTE"][i:i + 3]) for i in range(0, len(chunks[b"PLTE"]), 3)]
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - 1] if x else 0
            up, corner = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                best = min((abs(p - left), 0, left), (abs(p - up), 1, up), (abs(p - corner), 2, corner))
                line[x] = (line[x] + best[2]) & 255
        previous = line
        perByte = 8 // depth
        indices = [(line[x // perByte] >> (8 - depth * (x % perByte + 1))) & ((1 << depth) - 1)
                   for x in range(width)]
        rows.append([colours[i] for i in indices])
    return width, height, rows


def Glyph(code):
    """Rows of bits of glyph code in the code page 866 console font (PSF1, 8 x 16)."""
    data = gzip.open(font).read()
    start = 4 + code * cellHeight
    return [[(data[start + y] >> (7 - x)) & 1 for x in range(cellWidth)] for y in range(cellHeight)]


with tempfile.TemporaryDirectory() as work:
    png = os.path.join(work, "screen.png")
    script = subprocess.Popen([sys.executable, os.path.join(source, "tools/readme_picture.py"), app,
                               os.path.join(source, "tools/readme_picture.bf"), png],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        stdout, stderr = script.communicate(timeout=100)
    except subprocess.TimeoutExpired:
        script.terminate()  # SIGTERM: it still removes its tmux server
        stdout, stderr = script.communicate()
    # The script's tmux server is gone, and its socket with it.
    socket = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), f"tmux-{os.getuid()}",
                          f"setkohod-picture-{script.pid}")
    if os.path.exists(socket):
        Fail(f"the picture script left {socket}")
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)
        os.remove(socket)
    if script.returncode != 0 or not os.path.exists(png):
        print(stdout, stderr)
        sys.exit("FAIL: the picture script wrote no picture")
    size = os.path.getsize(png)
    if size >= 200 * 1024:
        Fail(f"the picture has {size} bytes")
    width, height, pixels = ReadPng(png)
    if (width, height) != (80 * cellWidth, 50 * cellHeight):
        sys.exit(f"FAIL: the picture is {width} x {height}, not 80 x 50 cells of 8 x 16")

    # Cells by column and row (from 1), their code page 866 glyph and colours.
    cases = [
        ("the menu box's corner", 15, 5, 0xC9, "white", "blue"),
        ("the menu box's right edge", 55, 12, 0xBA, "white", "blue"),
        ("the menu title's first letter", 25, 5, 0x91, "white", "blue"),  # С
        ("the menu's marker", 23, 8, ord("*"), "white", "blue"),
        ("the output frame's corner", 1, 26, 0xC9, "light grey", "black"),
        ("the output frame's bottom edge", 40, 28, 0xCD, "light grey", "black"),
        ("the output's first letter", 2, 27, 0x8F, "light green", "black"),  # П
        ("the grid's first cell", 1, 1, ord('"'), "yellow", "black"),
        ("the editor's cursor", 12, 5, ord(" "), "yellow", "brown"),
        ("a blank cell below the frame", 40, 40, ord(" "), "light grey", "black"),
    ]
    for name, column, row, code, fg, bg in cases:
        glyph = Glyph(code)
        top, left = (row - 1) * cellHeight, (column - 1) * cellWidth
        expected = [[palette[fg] if glyph[y][x] else palette[bg] for x in range(cellWidth)]
                    for y in range(cellHeight)]
        actual = [pixels[top + y][left:left + cellWidth] for y in range(cellHeight)]
        if actual != expected:
            seen = sorted({pixel for line in actual for pixel in line})
            Fail(f"{name} ({column}, {row}): not glyph {code} in {fg} on {bg}; colours {seen}")

print(f"{len(cases) + 3 - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
