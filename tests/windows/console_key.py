#!/usr/bin/env python3
"""vlmax-cli.exe at a console under Wine (a pseudo-terminal behind Wine's own
console): the key typed without echo, the message typed after it and ended
with Ctrl+Z, and Ctrl+C at the prompt.

Usage: console_key.py WINE-RUN VLMAX-CLI.EXE LINUX-VLMAX-CLI KEY-FILE OUT-FOLDER
Every wait is for a state, bounded by its quiet-machine limit times
VLMAX_TEST_TIME_SCALE.
"""
import os
import pty
import select
import subprocess
import sys
import termios
import time

wine_run, exe, linux, key_file, folder = sys.argv[1:6]
scale = int(os.environ.get("VLMAX_TEST_TIME_SCALE", "1"))


def fail(message):
    print(f"[windows-cli] FAILED: {message}", file=sys.stderr)
    sys.exit(1)


class Console:
    """The program in a pseudo-terminal; its standard output into out."""

    def __init__(self, args, out, source=None):
        self.out = out
        self.shown = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # Ctrl+Z is the console's end of input, not the terminal's stop.
            settings = termios.tcgetattr(0)
            settings[6][termios.VSUSP] = 0
            termios.tcsetattr(0, termios.TCSANOW, settings)
            if out:
                os.dup2(os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), 1)
            if source:
                os.dup2(os.open(source, os.O_RDONLY), 0)
            os.execv(wine_run, [wine_run, exe, *args])

    def read(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if ready:
            try:
                self.shown += os.read(self.fd, 4096)
            except OSError:
                pass

    def wait_for(self, what, test, limit):
        deadline = time.monotonic() + limit * scale
        while not test():
            if time.monotonic() > deadline:
                fail(f"{what} within {limit * scale} s; the console shows {self.shown!r}")
            self.read(0.05)

    def echo_off(self):
        return not termios.tcgetattr(self.fd)[3] & termios.ECHO

    def type(self, text):
        os.write(self.fd, text.encode())

    def status(self, limit):
        result = []

        def ended():
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                result.append(os.waitstatus_to_exitcode(status))
            return bool(result)

        self.wait_for("the program did not end", ended, limit)
        self.read(0)
        return result[0]


key = open(key_file, "rb").read().rstrip(b"\r\n").decode()
message = "Grüße aus Köln, 100 € für Ærø!"

# The key and then the message typed, each line ended with Enter (CR LF, as a
# console gives it), the input with Ctrl+Z.
out = os.path.join(folder, "typed.out")
console = Console(["encode"], out)
console.wait_for("no prompt for the key", lambda: b"Key:" in console.shown, 60)
# Wine's console turns the terminal's own echo off with the first read.
console.wait_for("the echo stays on at the prompt", console.echo_off, 30)
console.type(key + "\r")
console.type(message + "\r")
console.type("\x1a\r")
status = console.status(60)
if status != 0:
    fail(f"a key typed at the console: status {status}; the console shows {console.shown!r}")
if key.encode() in console.shown or b"quick" in console.shown:
    fail(f"the typed key is shown: {console.shown!r}")
# The echo is back for the message typed after the key.
if message.encode() not in console.shown:
    fail(f"the message typed after the key is not shown: {console.shown!r}")
with open(os.path.join(folder, "typed.key"), "wb") as f:
    f.write(key.encode())
expected = subprocess.run([linux, "--key-file", os.path.join(folder, "typed.key"), "encode"],
                          input=(message + "\r\n").encode(), capture_output=True, check=True).stdout
if open(out, "rb").read() != expected:
    fail(f"typed at the console, {open(out, 'rb').read()!r}, not Linux's {expected!r}")
print("[windows-cli] ok: the key typed at the console without echo, the message typed after it with echo: "
      "Linux's code text")

# Ctrl+C while the key is typed: the program ends at once, not with success,
# and writes nothing.
out = os.path.join(folder, "interrupted.out")
console = Console(["decode"], out)
console.wait_for("no prompt for the key", lambda: b"Key:" in console.shown, 60)
console.wait_for("the echo stays on at the prompt", console.echo_off, 30)
console.type(key[:5] + "\x03")
status = console.status(30)
if status == 0 or os.path.getsize(out) != 0:
    fail(f"Ctrl+C at the prompt: status {status}, {os.path.getsize(out)} bytes written")
print(f"[windows-cli] ok: Ctrl+C at the prompt ends the program with status {status} (STATUS_CONTROL_C_EXIT)")

# Ctrl+C while the message is typed at the console: no code text of the part
# typed, and no success.
out = os.path.join(folder, "interrupted-message.out")
console = Console(["--key-file", key_file, "encode"], out)
console.wait_for("the echo stays on while the message is typed", console.echo_off, 60)
console.type("Grüße\r")
console.wait_for("the typed line is not shown", lambda: "Grüße".encode() in console.shown, 30)
console.type("aus\x03")
status = console.status(30)
if status == 0 or os.path.getsize(out) != 0:
    fail(f"Ctrl+C while the message is typed: status {status}, {os.path.getsize(out)} bytes written")
print(f"[windows-cli] ok: Ctrl+C while the message is typed ends the program with status {status}, nothing written")

# A plain text written to the console shows as its characters, whatever the
# console's code page (Wine's is 437 by default, where UTF-8's bytes would
# show as others).
code = os.path.join(folder, "typed.code")
with open(code, "wb") as f:
    f.write(expected)
console = Console(["--key-file", os.path.join(folder, "typed.key"), "decode"], None, code)
status = console.status(60)
if status != 0 or message.encode() not in console.shown:
    fail(f"a plain text written to the console: status {status}, the console shows {console.shown!r}")
print("[windows-cli] ok: a plain text written to the console shows as its characters")
