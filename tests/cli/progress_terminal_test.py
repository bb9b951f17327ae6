#!/usr/bin/env python3
"""The progress line of the long commands as a person sees it: on a
terminal (a pseudo-terminal here) for convert, export, dump of a recording,
verify and archive, never on a pipe unless asked for, off when asked, and
cleared before every message.

    progress_terminal_test.py --cli VELMORA_CLI --mkrec VELMORA_MKREC
"""
import argparse
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios

CLEAR = b"\r\x1b[K"


def run(cli, args, cwd, terminal, both=False, columns=0):
    """Runs velmora-cli with standard error on a pseudo-terminal (or a pipe)
    and standard output on a pipe, or on the same terminal with `both`;
    returns (status, terminal or stderr bytes, stdout)."""
    if not terminal:
        done = subprocess.run([cli] + args, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL)
        return done.returncode, done.stderr, done.stdout
    master, slave = pty.openpty()
    if columns:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    child = subprocess.Popen([cli] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=slave if both else subprocess.PIPE, stderr=slave)
    os.close(slave)
    err = b""
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the child closed its end
                break
            if not chunk:
                break
            err += chunk
        elif child.poll() is not None:
            break
    os.close(master)
    out = b"" if both else child.stdout.read()
    child.wait()
    return child.returncode, err, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mkrec", required=True)
    options = parser.parse_args()
    failures = []

    def check(condition, what, err=b""):
        if not condition:
            failures.append(what + ("\n    stderr: %r" % err[-400:] if err else ""))

    with tempfile.TemporaryDirectory() as work:
        for name, start in (("a.hbx", "2020-01-01T00:00:00"), ("b.hbx", "2021-01-01T00:00:00")):
            subprocess.run([options.mkrec, "-o", os.path.join(work, name), "--size", "4000000",
                            "--start", start], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([options.cli, "convert", "--overwrite", "a.hbx"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        os.mkdir(os.path.join(work, "folder"))
        os.link(os.path.join(work, "b.hbx"), os.path.join(work, "folder", "b.hbx"))

        long_commands = {
            "convert": ["convert", "--overwrite", "a.hbx", "b.hbx"],
            "export": ["export", "--netcdf", "out.nc", "b.hbx", "a.adp"],
            "dump": ["dump", "--records", "0:0", "b.hbx"],
            "verify": ["verify", "a.adp"],
            "archive": ["archive", "--overwrite", "folder"],
        }
        for command, args in long_commands.items():
            status, err, out = run(options.cli, args, work, terminal=True)
            check(status == 0, "%s on a terminal: status %d" % (command, status), err)
            check(err.startswith(CLEAR), "%s: no progress line on a terminal" % command, err)
            check(b" MiB (" in err and b"%)" in err, "%s: no done of total and percent" % command,
                  err)
            check(err.endswith(CLEAR), "%s: the line is not cleared at the end" % command, err)
            check(b"\x1b" not in out, "%s: the line on standard output" % command)

            status, err, _ = run(options.cli, args, work, terminal=False)
            check(b"\x1b" not in err, "%s: a progress line on a pipe" % command, err)
            status, err, _ = run(options.cli, args + ["--progress"], work, terminal=False)
            check(err.startswith(CLEAR) and b"%)" in err,
                  "%s --progress: no line on a pipe" % command, err)
            status, err, _ = run(options.cli, args + ["--no-progress"], work, terminal=True)
            check(b"\x1b" not in err, "%s --no-progress: a line on a terminal" % command, err)

        # A message after the line has been drawn starts on a line of its
        # own: the line is cleared right before it.
        status, err, _ = run(options.cli, ["convert", "--overwrite", "--keep-order", "a.hbx",
                                           "missing.hbx"], work, terminal=True)
        check(status == 1, "convert with a missing file: status %d" % status, err)
        at = err.find(b"Unable to open")
        check(at > 0 and err[:at].endswith(CLEAR), "the message is not after a cleared line", err)
        check(err.count(b"Unable to open") == 1, "the message is not shown once", err)

        # A narrow terminal: the line is cut short of its width, so that it
        # never wraps (a wrapped line would not be cleared whole).
        long_name = "a-recording-with-a-name-longer-than-the-terminal-is-wide.hbx"
        os.link(os.path.join(work, "a.hbx"), os.path.join(work, long_name))
        status, err, _ = run(options.cli, ["convert", "--overwrite", long_name, "b.hbx"], work,
                             terminal=True, columns=40)
        drawn = [line for line in err.split(CLEAR) if line]
        check(drawn and all(len(line) <= 39 for line in drawn), "the line is wider than the terminal",
              err)

        # Standard output on the same terminal: the report reads as on a
        # pipe once the drawn lines are taken out, so the line never broke
        # into a report line nor erased one.
        args = ["dump", "--records", "0:4000", "b.hbx"]
        plain = subprocess.run([options.cli] + args, cwd=work, capture_output=True).stdout
        status, seen, _ = run(options.cli, args, work, terminal=True, both=True)
        text = re.sub(rb"\r\x1b\[K[^\r\n]*?(?=\r\x1b\[K)", b"", seen.replace(b"\r\n", b"\n"))
        check(seen.startswith(CLEAR), "dump to the terminal: no progress line", seen)
        check(text.replace(CLEAR, b"") == plain, "dump to the terminal: the report differs from a pipe's")

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
