#!/usr/bin/env python3
"""Cost of reading standard input in the agent.

For each agent binary given, measures
  - system calls per short command line (10,000 lines "M|1|0") on a pipe, a
    stream socket and a regular file holding all of them, and on a pipe the
    lines reach one at a time, counted with strace -c (all threads, less a run
    on empty input);
  - the wall time from starting to write one long line (a maximal CLIP_SET
    line and a T line of 64 KiB of text) on a pipe to the agent's having taken
    all of it, the pipe empty again; the median of several runs.

The agents run on the X display named by DISPLAY.
"""

import argparse
import base64
import fcntl
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import termios
import time

SHORT_LINE = b"M|1|0\n"
BATCHED_LINES = 10000
PACED_LINES = 1000


def strace_calls(agent, stdin_fd, feed=None):
    """Total system calls of the agent reading stdin_fd; `feed` runs while it does."""
    with tempfile.NamedTemporaryFile(suffix=".strace") as out:
        process = subprocess.Popen(["strace", "-f", "-c", "-o", out.name, agent], stdin=stdin_fd,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(stdin_fd)
        if feed:
            feed()
        process.wait(timeout=600)
        summary = open(out.name).read()
    total = re.search(r"^\s*100\.00\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", summary, re.M)
    if not total:
        sys.exit("no strace summary:\n" + summary)
    return int(total.group(1))


def pipe_holding(data):
    r, w = os.pipe()
    os.write(w, data)  # fits in the pipe
    os.close(w)
    return r


def socket_holding(data):
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    ours.sendall(data)
    ours.shutdown(socket.SHUT_WR)
    ours.close()
    return theirs.detach()


def file_holding(data):
    f = tempfile.TemporaryFile()
    f.write(data)
    f.flush()
    f.seek(0)
    return os.dup(f.fileno())


def wait_until_taken(w):
    """Until the pipe whose write end is `w` is empty."""
    waiting = bytearray(4)
    while True:
        fcntl.ioctl(w, termios.FIONREAD, waiting)
        if int.from_bytes(waiting, sys.byteorder) == 0:
            return
        time.sleep(0.00005)


def paced_pipe(count):
    """A pipe and a feeder writing `count` lines, each once the one before is taken."""
    r, w = os.pipe()

    def feed():
        for _ in range(count):
            os.write(w, SHORT_LINE)
            wait_until_taken(w)
        os.close(w)

    return r, feed


def calls_per_line(agent):
    batch = SHORT_LINE * BATCHED_LINES
    rows = []
    for name, holding in (("pipe", pipe_holding), ("socket", socket_holding), ("file", file_holding)):
        empty = strace_calls(agent, holding(b""))
        full = strace_calls(agent, holding(batch))
        rows.append((f"{name}, {BATCHED_LINES} lines waiting", (full - empty) / BATCHED_LINES))
    empty = strace_calls(agent, pipe_holding(b""))
    r, feed = paced_pipe(PACED_LINES)
    paced = strace_calls(agent, r, feed)
    rows.append((f"pipe, {PACED_LINES} lines one at a time", (paced - empty) / PACED_LINES))
    return rows


def read_announcements(out):
    """Reads the three announcement packets, so the agent is serving."""
    for _ in range(3):
        header = b""
        while len(header) < 6:
            header += os.read(out, 6 - len(header))
        size = int.from_bytes(header[2:6], "big")
        while size:
            size -= len(os.read(out, size))


def seconds_to_take(agent, line):
    """From starting to write `line` on a pipe to the agent's having taken all of it."""
    r, w = os.pipe()
    process = subprocess.Popen([agent], stdin=r, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.close(r)
    read_announcements(process.stdout.fileno())
    start = time.perf_counter()
    view = memoryview(line)
    while view:
        view = view[os.write(w, view):]
    wait_until_taken(w)
    taken = time.perf_counter() - start
    os.close(w)
    process.wait(timeout=600)
    return taken


def line_times(agent, runs):
    clip = b"CLIP_SET|" + base64.b64encode(b"c" * 1048576) + b"\n"
    typed = b"T|" + base64.b64encode(b"t" * 65536) + b"\n"
    rows = []
    for name, line in ((f"CLIP_SET line of {len(clip) - 1} bytes", clip), (f"T line of {len(typed) - 1} bytes", typed)):
        rows.append((name, statistics.median(seconds_to_take(agent, line) for _ in range(runs)) * 1000))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("agents", nargs="+", metavar="LABEL=AGENT")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    agents = [a.split("=", 1) for a in args.agents]

    print("System calls per command line")
    for label, agent in agents:
        for name, value in calls_per_line(agent):
            print(f"  {label:8} {name:34} {value:8.2f}")
    print(f"Milliseconds to take one line (median of {args.runs})")
    for label, agent in agents:
        for name, value in line_times(agent, args.runs):
            print(f"  {label:8} {name:34} {value:8.1f}")


if __name__ == "__main__":
    main()
