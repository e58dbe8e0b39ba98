#!/usr/bin/env python3
"""kestrim mcp's agent step, screenshot, typing and idle cost, side by side
with their references in one run, on a private 1920x1080 Xvfb.

Not run by CI. Usage: bench/mcp_step.py [path/to/kestrim ...]
Several kestrim builds are measured side by side, a column each.

- Screenshot: the screenshot call (back to back, and after a still half
  second, as in a step) against one scrot process on the same display
  (goal: at least 20 times faster).
- Step: click, wait and screenshot as three calls, against its floor: the
  click's own time, the 0.3 s the screen must be still and 10 ms (goal: the
  step at most that). Also as one call with --screenshot-after-actions.
- Typing a 2,000-character multilingual text into xterm: characters lost or
  wrong, against xdotool type as computer-use set-ups call it (50-character
  chunks, 12 ms between keys).
- The warm stream: the CPU the server and its agent use, as a share of one
  core, while nobody calls, on a still screen and on a busy one (a terminal
  scrolling a file listing over most of the screen).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from input_speed import compare, interleaved_text, start_xvfb, type_into_xterm  # noqa: E402

PARSER = argparse.ArgumentParser()
PARSER.add_argument("tools", nargs="*", default=[os.path.join(os.path.dirname(__file__), "..", "build", "kestrim")])
OPTIONS = PARSER.parse_args()
TOOLS = OPTIONS.tools
PAUSE = 0.5    # a step's screen is still this long before its screenshot
QUIET = 0.3    # what wait waits for
SLACK = 0.010  # what a step may add to its action and the quiet period
STEPS = 8
SHOTS = 30
IDLE_SECONDS = 10


class Server:
    """kestrim mcp spoken to as a client does: one JSON-RPC message a line."""

    def __init__(self, tool, env, *options):
        self.process = subprocess.Popen([tool, "mcp", *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env)
        self.next_id = 0
        self.request("initialize", {"protocolVersion": "2025-11-25", "capabilities": {},
                                    "clientInfo": {"name": "bench", "version": "1"}})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, message):
        self.process.stdin.write((json.dumps(message) + "\n").encode())
        self.process.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        answer = json.loads(self.process.stdout.readline())
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer["result"]

    def call(self, name, **arguments):
        result = self.request("tools/call", {"name": name, "arguments": arguments})
        if result.get("isError"):
            raise RuntimeError(result)
        return result

    def cpu_seconds(self):
        """User and system time of the server and its agent."""
        pids = [self.process.pid]
        # The agent is a child of the thread that started it.
        for task in os.listdir(f"/proc/{self.process.pid}/task"):
            pids += [int(p) for p in open(f"/proc/{self.process.pid}/task/{task}/children").read().split()]
        total = 0
        for pid in pids:
            fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        return total / os.sysconf("SC_CLK_TCK")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def median_seconds(run, count, pause=0.0):
    times = []
    for _ in range(count):
        time.sleep(pause)
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def idle_cpu(server):
    """The share of one core the server and its agent take while nobody calls."""
    server.call("screenshot")
    time.sleep(1)
    before, start = server.cpu_seconds(), time.perf_counter()
    time.sleep(IDLE_SECONDS)
    return (server.cpu_seconds() - before) / (time.perf_counter() - start)


def measure(tool, env, points):
    server, after = Server(tool, env), Server(tool, env, "--screenshot-after-actions")
    try:
        server.call("screenshot")
        calls = {"click": [], "wait": [], "screenshot": [], "step": [], "over": []}
        for x, y in points:
            start = time.perf_counter()
            server.call("click", x=x, y=y)
            clicked = time.perf_counter()
            server.call("wait")
            waited = time.perf_counter()
            server.call("screenshot")
            done = time.perf_counter()
            calls["click"].append(clicked - start)
            calls["wait"].append(waited - clicked)
            calls["screenshot"].append(done - waited)
            calls["step"].append(done - start)
            calls["over"].append(done - start - (clicked - start) - QUIET)
        column = {name: statistics.median(times) for name, times in calls.items()}
        column["step one call"] = median_seconds(lambda: after.call("click", x=points[0][0], y=points[0][1]), STEPS)
        column["shot"] = median_seconds(lambda: server.call("screenshot"), SHOTS)
        column["shot still"] = median_seconds(lambda: server.call("screenshot"), SHOTS, PAUSE)
        column["idle still"] = idle_cpu(server)
        return column, server, after
    except Exception:
        server.close()
        after.close()
        raise


def main():
    xvfb, display = start_xvfb("1920x1080")
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    tmp = tempfile.mkdtemp()
    shot = os.path.join(tmp, "shot.png")
    servers = []
    try:
        def scrot():
            subprocess.run(["scrot", "-o", shot], env=env, check=True)

        shot_scrot = median_seconds(scrot, SHOTS)
        shot_scrot_still = median_seconds(scrot, SHOTS, PAUSE)
        points = [(300 + 40 * i, 300) for i in range(STEPS)]
        columns = []
        for tool in TOOLS:
            column, server, after = measure(tool, env, points)
            columns.append(column)
            servers += [server, after]
        # A busy screen for the warm stream's idle cost.
        busy = subprocess.Popen(["xterm", "-geometry", "230x75+0+0", "-e", "sh", "-c", "while :; do ls -lR /usr; done"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        try:
            for column, server in zip(columns, servers[::2]):
                column["idle busy"] = idle_cpu(server)
        finally:
            busy.kill()
            busy.wait()

        print(f"display 1920x1080, medians in ms; load {os.getloadavg()[0]:.1f}")
        print(f"{'':46}{'reference':>10}" + "".join(f"{os.path.basename(t):>24}" for t in TOOLS))

        def row(what, reference, cell):
            print(f"{what:46}{reference:>10}" + "".join(f"{cell(c):>24}" for c in columns))

        ms = lambda s: f"{s * 1000:.1f}"  # noqa: E731
        row("screenshot, back to back (scrot)", ms(shot_scrot),
            lambda c: f"{ms(c['shot'])} ({shot_scrot / c['shot']:.0f}x)")
        row(f"screenshot after {PAUSE} s still (scrot)", ms(shot_scrot_still),
            lambda c: f"{ms(c['shot still'])} ({shot_scrot_still / c['shot still']:.0f}x)")
        row("step: click + wait + screenshot", "", lambda c: ms(c["step"]))
        row("  its floor: click + 300 + 10", "", lambda c: ms(c["click"] + QUIET + SLACK))
        row("  over click + 300 (goal <= 10)", "", lambda c: ms(c["over"]))
        row("  of which click", "", lambda c: ms(c["click"]))
        row("  of which wait", "", lambda c: ms(c["wait"]))
        row("  of which screenshot", "", lambda c: ms(c["screenshot"]))
        row("step: click --screenshot-after-actions", "", lambda c: ms(c["step one call"]))
        row("idle warm stream, still screen, % of a core", "", lambda c: f"{c['idle still'] * 100:.1f}")
        row("idle warm stream, busy screen, % of a core", "", lambda c: f"{c['idle busy'] * 100:.1f}")

        text = interleaved_text()

        def xdotool_chunks():
            for i in range(0, len(text), 50):
                subprocess.run(["xdotool", "type", "--delay", "12", "--", text[i:i + 50]], env=env)

        typists = [(f"{os.path.basename(t)} mcp type", lambda s=s: s.call("type", text=text))
                   for t, s in zip(TOOLS, servers[::2])]
        for name, typist in typists + [("xdotool type, 50-char chunks", xdotool_chunks)]:
            taken, got = type_into_xterm(env, text, typist)
            result = compare(text, got)
            print(f"typing {len(text)} chars, {name:30} {taken:6.2f} s  "
                  + "  ".join(f"{k}={v}" for k, v in result.items()))
    finally:
        for server in servers:
            server.close()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
