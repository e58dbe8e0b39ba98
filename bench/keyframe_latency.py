#!/usr/bin/env python3
"""How long kestrim-agent takes to answer a KEYFRAME, on a private Xvfb.

Not run by CI. Usage: bench/keyframe_latency.py [path/to/kestrim-agent] [--plain]

Streams at one frame a second (STREAM|1|80|0.5), the rate at which a frame
rate that paced keyframes would show it most, and sends 20 KEYFRAMEs, each
150 ms after the answer to the one before: on a still screen, then on one
repainted every 20 ms. A numbered KEYFRAME|N is answered by the frame that
carries N; --plain sends plain KEYFRAMEs and takes the next frame, for an
agent that does not number them. Prints the median and the slowest answer.
"""
import os
import select
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import input_speed  # noqa: E402  (its Xvfb helper)

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
AGENT = ARGS[0] if ARGS else os.path.join(os.path.dirname(__file__), "..", "build", "kestrim-agent")
PLAIN = "--plain" in sys.argv
REQUESTS = 20


class Packets:
    def __init__(self, fd):
        self.fd = fd
        self.buffer = b""

    def _fill(self, deadline):
        ready, _, _ = select.select([self.fd], [], [], max(deadline - time.monotonic(), 0))
        if not ready:
            return False
        chunk = os.read(self.fd, 1 << 20)
        if not chunk:
            raise EOFError("the agent's output ended")
        self.buffer += chunk
        return True

    def next(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            if len(self.buffer) >= 6:
                length = int.from_bytes(self.buffer[2:6], "big")
                if len(self.buffer) >= 6 + length:
                    payload, self.buffer = self.buffer[6:6 + length], self.buffer[6 + length:]
                    return payload
            if not self._fill(deadline):
                return None

    def frame(self, timeout, number=None):
        """The next video frame (carrying `number` at bytes 12-13, when given)."""
        deadline = time.monotonic() + timeout
        while True:
            payload = self.next(deadline - time.monotonic())
            if payload is None:
                return None
            if payload[:4] == b"AP\x01\x00" and (number is None or int.from_bytes(payload[12:14], "big") == number):
                return payload


def repaint(display, stop):
    env = dict(os.environ, DISPLAY=display)
    colour = 0
    while not stop.is_set():
        colour = (colour + 0x10305) % 0x1000000
        subprocess.run(["xsetroot", "-solid", "#%06x" % colour], env=env, check=True)
        time.sleep(0.02)


def answer_times(busy):
    server, display = input_speed.start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xsetroot", "-solid", "#8c3c78"], env=env, check=True)
    stop = threading.Event()
    painter = threading.Thread(target=repaint, args=(display, stop))
    if busy:
        painter.start()
    agent = subprocess.Popen([AGENT], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    packets = Packets(agent.stdout.fileno())
    try:
        for _ in range(3):
            packets.next(5)
        agent.stdin.write(b"STREAM|1|80|0.5\n")
        agent.stdin.flush()
        packets.frame(5)
        times = []
        for number in range(1, REQUESTS + 1):
            time.sleep(0.15)
            start = time.monotonic()
            agent.stdin.write(b"KEYFRAME\n" if PLAIN else b"KEYFRAME|%d\n" % number)
            agent.stdin.flush()
            answered = packets.frame(5, None if PLAIN else number)
            times.append(time.monotonic() - start if answered else float("inf"))
        return sorted(times)
    finally:
        stop.set()
        if busy:
            painter.join()
        agent.stdin.close()
        agent.wait()
        server.terminate()
        server.wait()


def main():
    print("KEYFRAME answers at STREAM|1, %s, %d requests" % ("plain" if PLAIN else "numbered", REQUESTS))
    for busy in (False, True):
        times = answer_times(busy)
        print("  %-14s median %7.1f ms   slowest %7.1f ms" %
              ("busy screen" if busy else "still screen", times[len(times) // 2] * 1000, times[-1] * 1000))


if __name__ == "__main__":
    main()
