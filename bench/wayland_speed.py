#!/usr/bin/env python3
"""kestrim-agent on headless sway beside X11 (Xvfb): typing speed against
wtype, and the agent's CPU time per streamed frame.

Not run by CI. Usage, as root or as an ordinary user:
    bench/wayland_speed.py [path/to/kestrim-agent]

Typing: the 2,000-character texts of input_speed.py typed into foot running
`cat > FILE` by the agent and by wtype, and into xterm by the agent on X11;
the file is compared with the text. Streaming: STREAM|30|80|1 for a while,
the screen changing all the time (a terminal printing without pause) and
then still; CPU time of the agent from /proc, over the frames it sent.
"""
import base64
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import input_speed  # noqa: E402  (its texts, comparison, Xvfb and xterm helpers)

AGENT = os.path.abspath(input_speed.AGENTS[0])
TEST_USER = "kestrim-test"
STREAM_SECONDS = 10
TICKS = os.sysconf("SC_CLK_TCK")


class Sway:
    """A private headless sway, run as an unprivileged user when started as root."""

    def __init__(self):
        self.prefix = []
        if os.geteuid() == 0:
            subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                           stderr=subprocess.DEVNULL)
            user = pwd.getpwnam(TEST_USER)
            self.prefix = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"]
        self.dir = tempfile.mkdtemp(prefix="kestrim-bench-sway.")
        if self.prefix:
            os.chown(self.dir, user.pw_uid, user.pw_gid)
        with open(os.path.join(self.dir, "config"), "w") as f:
            f.write("output HEADLESS-1 mode 1280x720\nxwayland disable\ndefault_border none\n")
        self.agent = os.path.join(self.dir, "kestrim-agent")
        shutil.copy(AGENT, self.agent)
        os.chmod(self.agent, 0o755)
        self.process = subprocess.Popen(
            self.command(["sway", "-c", os.path.join(self.dir, "config")], {
                "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                "SWAYSOCK": os.path.join(self.dir, "ipc.sock")}),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        self.socket = None
        while not self.socket and time.monotonic() < deadline:
            self.socket = next((f for f in os.listdir(self.dir) if f.startswith("wayland-") and
                                not f.endswith(".lock")), None)
            time.sleep(0.02)
        if not self.socket:
            raise RuntimeError("sway did not start")

    def command(self, argv, extra=None):
        env = {"XDG_RUNTIME_DIR": self.dir, "HOME": self.dir, "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
               "SWAYSOCK": os.path.join(self.dir, "ipc.sock")}
        if extra is None:
            env["WAYLAND_DISPLAY"] = self.socket
        else:
            env.update(extra)
        return self.prefix + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + argv

    def focused(self, app_id):
        tree = subprocess.run(self.command(["swaymsg", "-t", "get_tree"]), capture_output=True, text=True).stdout
        return f'"app_id": "{app_id}"' in tree and '"focused": true' in tree

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def wait_for_file(path, expected_bytes):
    """Seconds until `path` holds `expected_bytes` bytes or stops growing for 5 s, from now."""
    start = time.perf_counter()
    last_size, last_change = -1, start
    while True:
        size = os.path.getsize(path) if os.path.exists(path) else 0
        now = time.perf_counter()
        if size != last_size:
            last_size, last_change = size, now
        if size >= expected_bytes:
            return now - start
        if now - last_change > 5:
            return last_change - start
        time.sleep(0.002)


def type_into_foot(sway, text, typist):
    path = os.path.join(sway.dir, "typed.txt")
    if os.path.exists(path):
        os.unlink(path)
    foot = subprocess.Popen(sway.command(["foot", "--app-id=bench", "sh", "-c", f"exec cat > {path}"]),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while not sway.focused("bench") and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)
    start = time.perf_counter()
    typist()  # the agent returns at once, wtype once it has typed everything
    typing_seconds = time.perf_counter() - start
    seconds = typing_seconds + wait_for_file(path, len(text.encode()))
    got = open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""
    foot.kill()
    foot.wait()
    return seconds, got


def typing(sway, text):
    line = ("T|" + base64.b64encode(text.encode()).decode() + "\n").encode()
    agent = None

    def agent_types():
        nonlocal agent
        agent = subprocess.Popen(sway.command([sway.agent]), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        agent.stdin.write(line)
        agent.stdin.flush()

    rows = []
    seconds, got = type_into_foot(sway, text, agent_types)
    agent.stdin.close()
    agent.wait()
    rows.append(("agent on sway (foot)", seconds, got))
    seconds, got = type_into_foot(sway, text, lambda: subprocess.run(sway.command(["wtype", "--", text])))
    rows.append(("wtype on sway (foot)", seconds, got))
    server, display = input_speed.start_xvfb()
    try:
        env = input_speed.env_for(display)

        def agent_types_x11():
            nonlocal agent
            agent = subprocess.Popen([AGENT], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
            agent.stdin.write(line)
            agent.stdin.flush()

        seconds, got = input_speed.type_into_xterm(env, text, agent_types_x11)
        agent.stdin.close()
        agent.wait()
        rows.append(("agent on X11 (xterm)", seconds, got))
    finally:
        server.terminate()
        server.wait()
    for name, seconds, got in rows:
        result = input_speed.compare(text, got)
        print(f"  {name:24} {len(text) / seconds:8.0f} chars/s  {seconds:6.2f} s  "
              + "  ".join(f"{k}={v}" for k, v in result.items()))


def count_frames(stream, counter):
    """Counts video frames in the agent's packet stream until it ends."""
    buffer = b""
    while True:
        chunk = stream.read1(1 << 16)
        if not chunk:
            return
        buffer += chunk
        while len(buffer) >= 6:
            (length,) = struct.unpack(">I", buffer[2:6])
            if len(buffer) < 6 + length:
                break
            if buffer[6:10] == b"AP\x01\x00":
                counter[0] += 1
            buffer = buffer[6 + length:]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def stream_cost(argv, env, start_busy):
    """(frames a second, CPU ms a frame) while busy, then (frames, CPU ms) while still."""
    agent = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    counter = [0]
    reader = threading.Thread(target=count_frames, args=(agent.stdout, counter))
    reader.start()
    busy = start_busy()
    time.sleep(1)
    agent.stdin.write(b"STREAM|30|80|1\n")
    agent.stdin.flush()
    time.sleep(2)
    results = []
    for phase in ("busy", "still"):
        if phase == "still":
            busy.kill()
            busy.wait()
            time.sleep(2)
        frames0, cpu0, t0 = counter[0], cpu_seconds(agent.pid), time.perf_counter()
        time.sleep(STREAM_SECONDS)
        frames, cpu, seconds = counter[0] - frames0, cpu_seconds(agent.pid) - cpu0, time.perf_counter() - t0
        results.append((phase, frames / seconds, cpu, frames))
    agent.stdin.close()
    agent.wait()
    reader.join()
    return results


def streaming(sway):
    printer = ["sh", "-c", "while :; do date +%s.%N; done"]
    rows = [("sway", stream_cost(sway.command([sway.agent]), None,
                                 lambda: subprocess.Popen(sway.command(["foot", "--app-id=busy"] + printer),
                                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))]
    server, display = input_speed.start_xvfb()
    try:
        env = input_speed.env_for(display)
        rows.append(("X11", stream_cost([AGENT], env, lambda: subprocess.Popen(
            ["xterm", "-geometry", "160x50+0+0", "-e"] + printer, env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))))
    finally:
        server.terminate()
        server.wait()
    print(f"  {'desktop':8} {'screen':6} {'frames/s':>9} {'CPU ms/frame':>13} {'CPU % of a core':>16}")
    for desktop, results in rows:
        for phase, rate, cpu, frames in results:
            per_frame = f"{1000 * cpu / frames:13.2f}" if frames else f"{'-':>13}"
            print(f"  {desktop:8} {phase:6} {rate:9.1f} {per_frame} {100 * cpu / STREAM_SECONDS:16.1f}")


def main():
    sway = Sway()
    try:
        print("Streaming STREAM|30|80|1, 1280x720 (sway) and 1280x1024 (Xvfb), a terminal printing without pause:")
        streaming(sway)
        for label, text in (("document", input_speed.document_text()), ("interleaved", input_speed.interleaved_text())):
            print(f"\nT, {label} text: {len(text)} characters, "
                  f"{len(set(c for c in text if ord(c) > 127))} distinct non-ASCII")
            typing(sway, text)
    finally:
        sway.close()


if __name__ == "__main__":
    main()
