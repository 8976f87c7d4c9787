#!/usr/bin/env python3
"""Takes the README's picture: the real program in tmux at 80 x 50, after a run.

It loads a program through the load dialog, runs it with F9, goes back to the menu
with F8 (the menu is drawn over the grid, the output stays on the output line) and
captures the pane with its colours. The cells are drawn with the code page 866 VGA
font of Debian's console-data package in the 16 colours of the DOS text palette and
written as a 4-bit palette PNG, so the picture shows what a DOS screen would.

Usage: readme_picture.py APP PROGRAM OUT.png [--text OUT.txt] [--font FONT.psf.gz]
APP is the full-screen program; the headless runner beside it tells what the
program prints, so that the run's end can be awaited.
"""
import argparse
import gzip
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib

COLUMNS, ROWS = 80, 50
FONT = "/usr/share/consolefonts/cp866-8x16.psf.gz"

# The DOS text palette, by DOS colour number.
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
# A terminal numbers its colours red before blue; DOS numbers them blue first.
ANSI_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7]
# On a 256-colour terminal the program draws each DOS colour as the nearest entry of
# the 256-colour table.
NEAREST_256_TO_DOS = {16: 0, 19: 1, 34: 2, 37: 3, 124: 4, 127: 5, 130: 6, 248: 7,
                      240: 8, 63: 9, 83: 10, 87: 11, 203: 12, 207: 13, 227: 14, 231: 15}
DEFAULT_FG, DEFAULT_BG = 7, 0

# Code page 866 draws glyphs, not control codes, in its first 32 places and at 127;
# the terminal shows them as these characters.
LOW_GLYPHS = ("\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def GlyphIndex(char):
    """The code page 866 byte whose glyph shows char; "?" for what it lacks."""
    if char == "⌂":
        return 127
    position = LOW_GLYPHS.find(char)
    if position > 0:
        return position
    try:
        return char.encode("cp866")[0]
    except UnicodeEncodeError:
        return ord("?")


def LoadFont(path):
    """The glyphs of a PSF1 or PSF2 console font: (width, height, list of rows of bits)."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == b"\x36\x04":
        count = 512 if data[2] & 1 else 256
        height, width, offset = data[3], 8, 4
    elif data[:4] == b"\x72\xb5\x4a\x86":
        fields = [int.from_bytes(data[i:i + 4], "little") for i in range(0, 32, 4)]
        offset, count, height, width = fields[2], fields[4], fields[6], fields[7]
    else:
        raise ValueError(f"{path}: not a PSF console font")
    rowBytes = (width + 7) // 8
    size = rowBytes * height
    glyphs = []
    for index in range(count):
        start = offset + index * size
        rows = []
        for row in range(height):
            bits = int.from_bytes(data[start + row * rowBytes:start + (row + 1) * rowBytes], "big")
            rows.append([(bits >> (rowBytes * 8 - 1 - x)) & 1 for x in range(width)])
        glyphs.append(rows)
    return width, height, glyphs


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def ApplySgr(params, state):
    """Changes state [fg, bg, bold, reverse] by one SGR sequence's parameters."""
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            state[:] = [DEFAULT_FG, DEFAULT_BG, False, False]
        elif code == 1:
            state[2] = True
        elif code == 22:
            state[2] = False
        elif code == 7:
            state[3] = True
        elif code == 27:
            state[3] = False
        elif 30 <= code <= 37:
            state[0] = ANSI_TO_DOS[code - 30]
        elif 90 <= code <= 97:
            state[0] = ANSI_TO_DOS[code - 90] + 8
        elif code == 39:
            state[0] = DEFAULT_FG
        elif 40 <= code <= 47:
            state[1] = ANSI_TO_DOS[code - 40]
        elif 100 <= code <= 107:
            state[1] = ANSI_TO_DOS[code - 100] + 8
        elif code == 49:
            state[1] = DEFAULT_BG
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            number = codes[i + 2]
            colour = NEAREST_256_TO_DOS.get(number, ANSI_TO_DOS[number % 8] + (8 if 8 <= number < 16 else 0))
            state[0 if code == 38 else 1] = colour
            i += 2
        elif code in (38, 48) and i + 1 < len(codes) and codes[i + 1] == 2:
            i += 4  # direct colours do not occur in the program's screens
        i += 1


def ParseCapture(text):
    """The cells of a capture-pane -e -p: rows of (character, foreground, background).

    The colours of one row carry on into the next, as tmux writes them; cells past
    a row's end are blank in the colours current there."""
    state = [DEFAULT_FG, DEFAULT_BG, False, False]
    cells = []
    for line in text.split("\n")[:ROWS]:
        row = []
        position = 0
        for match in SGR.finditer(line):
            for char in line[position:match.start()]:
                row.append((char,) + Colours(state))
            ApplySgr(match.group(1), state)
            position = match.end()
        for char in line[position:]:
            row.append((char,) + Colours(state))
        row = row[:COLUMNS]
        while len(row) < COLUMNS:
            row.append((" ",) + Colours(state))
        cells.append(row)
    while len(cells) < ROWS:
        cells.append([(" ", DEFAULT_FG, DEFAULT_BG)] * COLUMNS)
    return cells


def Colours(state):
    fg, bg, bold, reverse = state
    if bold and fg < 8:
        fg += 8
    return (bg, fg) if reverse else (fg, bg)


def Render(cells, font):
    """Rows of palette indices, one per pixel."""
    width, height, glyphs = font
    pixels = []
    for row in cells:
        lines = [bytearray() for _ in range(height)]
        for char, fg, bg in row:
            glyph = glyphs[GlyphIndex(char)]
            for y in range(height):
                lines[y].extend(fg if bit else bg for bit in glyph[y])
        pixels.extend(lines)
    return pixels


def PngChunk(kind, data):
    body = kind + data
    return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")


def WritePng(path, pixels):
    """A 4-bit palette PNG of the pixels (palette indices 0-15)."""
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for line in pixels:
        raw.append(0)
        padded = bytes(line) + (b"\0" if width % 2 else b"")
        raw.extend((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([4, 3, 0, 0, 0])
    palette = b"".join(colour.to_bytes(3, "big") for colour in PALETTE)
    png = (b"\x89PNG\r\n\x1a\n" + PngChunk(b"IHDR", header) + PngChunk(b"PLTE", palette)
           + PngChunk(b"IDAT", zlib.compress(bytes(raw), 9)) + PngChunk(b"IEND", b""))
    pathlib.Path(path).write_bytes(png)


def SocketPath(name):
    """Where tmux -L name keeps its socket, which stays behind when the server ends."""
    return os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), f"tmux-{os.getuid()}", name)


class Terminal:
    """The program in a tmux server of its own, 80 x 50; Close removes it."""

    def __init__(self):
        self.socket = f"setkohod-picture-{os.getpid()}"

    def Start(self, app, workDir):
        command = f"env TERM=tmux-256color LANG=C.UTF-8 '{app}'; sleep 600"
        self.Tmux("new-session", "-d", "-s", "s", "-x", str(COLUMNS), "-y", str(ROWS),
                  "-c", workDir, command)
        self.Tmux("set-option", "-t", "s", "-g", "status", "off")

    def Tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def Keys(self, *keys):
        self.Tmux("send-keys", "-t", "s", *keys)

    def Text(self, text):
        self.Tmux("send-keys", "-t", "s", "-l", "--", text)

    def Screen(self, colours=False):
        return self.Tmux("capture-pane", "-t", "s", "-p", *(["-e"] if colours else []))

    def WaitUntil(self, condition, what, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise TimeoutError(f"no {what} on the screen:\n{self.Screen()}")

    def WaitFor(self, text):
        self.WaitUntil(lambda: text in self.Screen(), repr(text))

    def Close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        try:
            os.remove(SocketPath(self.socket))
        except FileNotFoundError:
            pass


def TakePicture(app, program):
    """The screen's capture with colours after loading and running program."""
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(program, os.path.join(work, "демо.bf"))
        terminal = Terminal()
        try:
            terminal.Start(app, work)
            terminal.WaitFor("[*] Работать")
            terminal.Keys("Down", "Enter")
            terminal.WaitFor("Путь к файлу")
            terminal.Text("демо.bf")
            terminal.Keys("Enter")
            terminal.WaitFor("[*] Работать")
            terminal.Keys("Enter")
            terminal.WaitFor("F9-Запуск")
            terminal.Keys("F9")
            terminal.WaitFor(ExpectedOutput(app, program))
            # The run has ended when the editor's cursor is highlighted again.
            terminal.WaitUntil(lambda: CursorShown(terminal.Screen(colours=True)), "the cursor")
            terminal.Keys("F8")
            terminal.WaitFor("[*] Работать")
            return terminal.Screen(colours=True)
        finally:
            terminal.Close()


def CursorShown(capture):
    """Whether the editor's cursor cell, column 12 of row 5, is highlighted in brown."""
    return ParseCapture(capture)[4][11][2] == 6


def ExpectedOutput(app, program):
    """What the program prints, from the headless runner beside the app."""
    runner = os.path.join(os.path.dirname(app), "setkohod-run")
    output = subprocess.run([runner, program], check=True, capture_output=True, text=True).stdout
    return output.strip()[-60:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("app", help="the full-screen program (setkohod-run beside it)")
    parser.add_argument("program", help="the program file to load and run")
    parser.add_argument("out", help="the PNG to write")
    parser.add_argument("--text", help="also write the captured screen with its SGR colours here")
    parser.add_argument("--font", default=FONT, help=f"a PSF console font (default {FONT})")
    args = parser.parse_args()
    # Ended by a signal, the script still removes its tmux server on the way out.
    for ending in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, lambda number, frame: sys.exit(128 + number))
    if shutil.which("tmux") is None:
        sys.exit("readme_picture: tmux is missing (make picture installs it)")
    if not os.path.exists(args.font):
        sys.exit(f"readme_picture: no font {args.font} (Debian's console-data has it)")
    capture = TakePicture(os.path.abspath(args.app), os.path.abspath(args.program))
    if args.text:
        pathlib.Path(args.text).write_text(capture)
    WritePng(args.out, Render(ParseCapture(capture), LoadFont(args.font)))


if __name__ == "__main__":
    main()
