#!/usr/bin/env python3
"""kestrim mcp against the reference set-up of computer-use agents, on a
private Xvfb (the input benchmark's) with an xterm on it.

Not run by CI. Usage: bench/mcp_step.py [path/to/kestrim ...] [--sleep SECONDS]
Several kestrim builds are measured side by side in one run, a column each.

The reference runs one process per action (xdotool), sleeps a fixed time
after it (2 s unless --sleep says), then takes a screenshot with scrot and
resizes it with ImageMagick's convert to the size kestrim mcp shows. kestrim
mcp does the same step as three tool calls on one server (the action, wait,
screenshot) and as one call with --screenshot-after-actions; the three calls
are also timed one by one. Then the screenshot alone against scrot alone,
back to back and after a still half second (as in a step), and typing a 2,000-character
multilingual text into xterm: characters lost or wrong, kestrim's type tool
against xdotool type as the reference calls it (50-character chunks, 12 ms
between keys).
"""
import argparse
import base64
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from input_speed import compare, interleaved_text, start_xvfb, type_into_xterm  # noqa: E402

PARSER = argparse.ArgumentParser()
PARSER.add_argument("tools", nargs="*", default=[os.path.join(os.path.dirname(__file__), "..", "build", "kestrim")])
PARSER.add_argument("--sleep", type=float, default=2.0)
OPTIONS = PARSER.parse_args()
TOOLS, SLEEP = OPTIONS.tools, OPTIONS.sleep
PAUSE = 0.5  # a step's screen is still this long before its screenshot
CONVERT = "/usr/bin/convert"  # ImageMagick's own, whatever else is on PATH
STEPS = 5
SHOTS = 20


class Server:
    """kestrim mcp spoken to as a client does: one JSON-RPC message a line."""

    def __init__(self, tool, env, *options):
        self.process = subprocess.Popen([tool, "mcp", *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env)
        self.next_id = 0
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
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

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def seconds(run, count, pause=0.0):
    times = []
    for _ in range(count):
        time.sleep(pause)
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def sizes(result):
    """The screenshot's size and the display's, as its text states them."""
    text = next(c["text"] for c in result["content"] if c["type"] == "text")
    return re.findall(r"\b(\d+)x(\d+)\b", text)[:2]


def main():
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    xterm = subprocess.Popen(["xterm", "-geometry", "120x40+50+50"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(xterm.pid)], env=env,
                   capture_output=True, check=True)
    servers = [(Server(tool, env), Server(tool, env, "--screenshot-after-actions")) for tool in TOOLS]
    mcp = servers[0][0]
    tmp = tempfile.mkdtemp()
    shot, small = os.path.join(tmp, "shot.png"), os.path.join(tmp, "small.png")
    try:
        (width, height), (display_width, display_height) = sizes(mcp.call("screenshot"))

        def scrot():
            subprocess.run(["scrot", "-o", shot], env=env, check=True)

        def scrot_resized():
            scrot()
            subprocess.run([CONVERT, shot, "-resize", f"{width}x{height}!", small], env=env, check=True)

        def reference_step(x, y):
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=True)
            time.sleep(SLEEP)
            scrot_resized()

        points = [(300 + 40 * i, 300) for i in range(STEPS)]
        step_reference = seconds(lambda: reference_step(*points[0]), STEPS)
        shot_scrot = seconds(scrot, SHOTS)
        shot_reference = seconds(scrot_resized, SHOTS)
        shot_scrot_still = seconds(scrot, SHOTS, PAUSE)
        columns = []
        for server, after in servers:
            calls = {"click": [], "wait": [], "screenshot": []}

            def three_calls(x, y):
                for name, arguments in [("click", {"x": x, "y": y}), ("wait", {}), ("screenshot", {})]:
                    start = time.perf_counter()
                    server.call(name, **arguments)
                    calls[name].append(time.perf_counter() - start)

            column = {"step": seconds(lambda: three_calls(*points[1]), STEPS),
                      "step one call": seconds(lambda: after.call("click", x=points[2][0], y=points[2][1]), STEPS),
                      "shot": seconds(lambda: server.call("screenshot"), SHOTS),
                      "shot still": seconds(lambda: server.call("screenshot"), SHOTS, PAUSE)}
            column.update({f"step's {name}": statistics.median(times) for name, times in calls.items()})
            columns.append(column)
        rows = [("step: click + wait + screenshot", step_reference, "step"),
                ("step: click --screenshot-after-actions", step_reference, "step one call"),
                ("  of which click", None, "step's click"),
                ("  of which wait", None, "step's wait"),
                ("  of which screenshot", None, "step's screenshot"),
                ("screenshot, back to back / scrot", shot_scrot, "shot"),
                ("screenshot, back to back / scrot+convert", shot_reference, "shot"),
                (f"screenshot after {PAUSE} s still / scrot", shot_scrot_still, "shot still")]

        print(f"display {display_width}x{display_height}, screenshots {width}x{height}, reference sleep {SLEEP} s, "
              f"medians in ms (ratio: reference / kestrim); load {os.getloadavg()[0]:.1f}")
        print(f"{'':42}{'reference':>10}" + "".join(f"{os.path.basename(t):>22}" for t in TOOLS))
        for what, reference, key in rows:
            cells = "".join(f"{c[key] * 1000:10.1f}" + (f" ({reference / c[key]:5.1f}x)" if reference else " " * 9)
                            + "   " for c in columns)
            print(f"{what:42}{(f'{reference * 1000:10.1f}' if reference else ' ' * 10)}  {cells}")

        text = interleaved_text()
        with open(os.path.join(tmp, "text.txt"), "w", encoding="utf-8") as f:
            f.write(text)

        def xdotool_chunks():
            for i in range(0, len(text), 50):
                subprocess.run(["xdotool", "type", "--delay", "12", "--", text[i:i + 50]], env=env)

        for name, typist in [("kestrim mcp type", lambda: mcp.call("type", text=text)),
                             ("xdotool type, 50-char chunks", xdotool_chunks)]:
            taken, got = type_into_xterm(env, text, typist)
            result = compare(text, got)
            print(f"typing {len(text)} chars, {name:30} {taken:6.2f} s  "
                  + "  ".join(f"{k}={v}" for k, v in result.items()))
    finally:
        for server, after in servers:
            server.close()
            after.close()
        xterm.kill()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
