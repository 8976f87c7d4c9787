#!/usr/bin/env python3
"""A run as a user meets it: the full-screen program in tmux at 80 x 50, a fresh process
for every run, one F9 at delay 0, timed from the first byte the program draws after F9
to its last (the pane's output stream, read through pipe-pane with a timestamp for each
chunk). Each bench program runs plain, under --debug, and under --debug with 16
breakpoints on cells the run never reaches, in turn, RUNS times; the table gives the
median milliseconds, the spread of each kind ((slowest - fastest) / median) and the
plain run's time over the debugged ones' (1.00: as fast).

usage: terminal_run.py SETKOHOD [PROGRAM...]   (RUNS=5 by default)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PROGRAMS = ["cell_counters", "stack_arithmetic", "stack_values", "string_mode",
            "self_modifying", "trampolines", "constant_divisors", "printing"]
HERE = os.path.dirname(os.path.abspath(__file__))
QUIET = 1.0  # seconds without a byte that end a run's drawing


class Pane:
    def __init__(self, binary, program, debug, work):
        self.sock = f"setkohod-bench-{os.getpid()}"
        self.work = work
        args = [binary] + (["--debug"] if debug else []) + [os.path.join(HERE, "programs", program + ".bf")]
        command = "env TERM=tmux-256color LANG=C.UTF-8 " + " ".join(f"'{a}'" for a in args) + "; sleep 600"
        self.tmux("new-session", "-d", "-s", "s", "-x", "80", "-y", "50", command)
        self.tmux("set-option", "-t", "s", "-g", "status", "off")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, *args], check=True, capture_output=True,
                              text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-t", "s", "-p")

    def wait_for(self, text, gone=False, deadline=30.0):
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            if (text in self.screen()) != gone:
                return
            time.sleep(0.02)
        raise RuntimeError(f"the screen never {'lost' if gone else 'showed'} {text!r}:\n{self.screen()}")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "s", *keys)

    def close(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], capture_output=True)
        socket_dir = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), f"tmux-{os.getuid()}")
        try:
            os.remove(os.path.join(socket_dir, self.sock))
        except FileNotFoundError:
            pass


def timed_run(binary, program, kind, work):
    """Milliseconds from the first byte drawn after F9 to the last."""
    pane = Pane(binary, program, kind != "plain", work)
    try:
        pane.wait_for("Работать")
        pane.keys("Enter")
        pane.wait_for("Работать", gone=True)
        if kind == "debug16":
            # From the editor's start cell (12, 5) to row 24, and a breakpoint on each of
            # its cells 12 to 27: no bench program goes there (a pause would show).
            pane.keys(*["Down"] * 19)
            for _ in range(16):
                pane.keys("F2", "Right")
            time.sleep(0.3)
        fifo = os.path.join(work, "pane")
        if os.path.exists(fifo):
            os.remove(fifo)
        os.mkfifo(fifo)
        chunks = []

        def read():
            with open(fifo, "rb", buffering=0) as f:
                while True:
                    data = f.read(65536)
                    if not data:
                        return
                    chunks.append(time.monotonic())

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        pane.tmux("pipe-pane", "-t", "s", "-O", f"cat > '{fifo}'")
        time.sleep(0.3)
        pane.keys("F9")
        sent = time.monotonic()
        while True:
            time.sleep(0.05)
            last = chunks[-1] if chunks else sent
            if time.monotonic() - max(last, sent) > QUIET:
                break
        if not chunks:
            raise RuntimeError(f"{program} {kind}: nothing was drawn after F9")
        if kind != "plain" and "пауза" in pane.screen():
            raise RuntimeError(f"{program} {kind}: the run paused:\n{pane.screen()}")
        pane.tmux("pipe-pane", "-t", "s")
        return (chunks[-1] - chunks[0]) * 1000.0
    finally:
        pane.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    programs = sys.argv[2:] or PROGRAMS
    runs = int(os.environ.get("RUNS", "5"))
    kinds = ["plain", "debug", "debug16"]
    print(f"{'program':<18} {'plain_ms':>9} {'debug_ms':>9} {'debug16_ms':>10} "
          f"{'spread':>17} {'plain/debug':>11} {'plain/debug16':>13}")
    with tempfile.TemporaryDirectory() as work:
        for program in programs:
            times = {k: [] for k in kinds}
            # The kinds in turn, so that a drift of the machine's speed meets them alike.
            for _ in range(runs):
                for kind in kinds:
                    times[kind].append(timed_run(binary, program, kind, work))
            med = {k: statistics.median(v) for k, v in times.items()}
            spread = "/".join(f"{(max(v) - min(v)) / med[k] * 100:.0f}%" for k, v in times.items())
            print(f"{program:<18} {med['plain']:9.1f} {med['debug']:9.1f} {med['debug16']:10.1f} "
                  f"{spread:>17} {med['plain'] / med['debug']:11.2f} {med['plain'] / med['debug16']:13.2f}",
                  flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
