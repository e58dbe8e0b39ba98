#!/usr/bin/env python3
"""kestrim-agent on a headless GNOME session (mutter, and gnome-shell with
IBus) beside headless sway and X11 (Xvfb): typing rate, and the agent's CPU
time per streamed frame.

Not run by CI. Usage, as root or as an ordinary user:
    bench/gnome_speed.py [path/to/kestrim-agent]

Typing: the 2,000-character multilingual text of input_speed.py typed by the
agent into xterm on X11, into foot on sway, into foot under gnome-shell with
IBus (the input method's code point entry, paced), and under plain mutter
into the tests' GTK window (GTK's own input method); plain mutter has no
input method for a terminal, so there its ASCII letters alone go into foot.
The text that arrived is compared with the text. Streaming: STREAM|30|80|1
while a terminal prints without pause, then on a still screen; CPU time of
the agent from /proc, over the frames it sent.
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import input_speed  # noqa: E402  (texts, comparison, Xvfb and xterm helpers)
import wayland_speed  # noqa: E402  (sway, foot, frame counting and CPU time)

AGENT = wayland_speed.AGENT
RECORDER = os.path.join(os.path.dirname(__file__), "..", "tests", "gnome", "gtk_recorder.py")


class Gnome:
    """A private headless GNOME session: its own session bus, PipeWire and
    mutter (or gnome-shell, with a private system bus in place of logind's)."""

    def __init__(self, shell=False):
        self.dir = tempfile.mkdtemp(prefix="kestrim-bench-gnome.")
        self.display = "kestrim-bench-" + os.path.basename(self.dir).split(".")[-1]
        d = self.dir
        lines = [f"cd {d}", f"export XDG_RUNTIME_DIR={d} HOME={d} GSETTINGS_BACKEND=memory LANG=C.UTF-8"]
        if shell:
            lines += [f"dbus-daemon --session --address=unix:path={d}/system-bus --nofork --nopidfile >/dev/null 2>&1 &",
                      f"export DBUS_SYSTEM_BUS_ADDRESS=unix:path={d}/system-bus"]
        lines += ["pipewire >/dev/null 2>&1 &", "wireplumber >/dev/null 2>&1 &",
                  f"{'gnome-shell' if shell else 'mutter'} --headless --virtual-monitor 1280x720 --no-x11 "
                  f"--wayland-display {self.display} >/dev/null 2>&1 &",
                  f'echo "$DBUS_SESSION_BUS_ADDRESS" > {d}/bus.new && mv {d}/bus.new {d}/bus', "wait"]
        with open(os.path.join(d, "session.sh"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = subprocess.Popen(["env", "-i", "PATH=/usr/bin:/bin", "dbus-run-session", "--", "sh",
                                         os.path.join(d, "session.sh")], start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        self.bus = None
        while time.monotonic() < deadline:
            if not self.bus and os.path.exists(os.path.join(d, "bus")):
                self.bus = open(os.path.join(d, "bus")).read().strip()
            if self.bus and os.path.exists(os.path.join(d, self.display)) and self.owned("org.gnome.Mutter.ScreenCast"):
                return
            time.sleep(0.05)
        raise RuntimeError("the GNOME session did not start")

    def owned(self, name):
        reply = subprocess.run(["dbus-send", f"--bus={self.bus}", "--print-reply=literal",
                                "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                               capture_output=True, text=True)
        return "true" in reply.stdout

    def command(self, argv):
        env = {"XDG_RUNTIME_DIR": self.dir, "HOME": self.dir, "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin",
               "WAYLAND_DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus,
               "GSETTINGS_BACKEND": "memory", "GDK_BACKEND": "wayland"}
        return ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + argv

    def close(self):
        # Every process of the session: they share its session id.
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    if os.getsid(int(pid)) == self.process.pid:
                        os.kill(int(pid), 9)
                except (ProcessLookupError, PermissionError):
                    pass
        self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def agent_line(text):
    return ("T|" + base64.b64encode(text.encode()).decode() + "\n").encode()


def type_into_foot(gnome, agent, text, before=b""):
    """Seconds the agent takes to type `text` into foot running cat, and what arrived."""
    path = os.path.join(gnome.dir, "typed.txt")
    foot = subprocess.Popen(gnome.command(["foot", "sh", "-c", f"exec cat > {path}"]),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Typing reaches the terminal once it is shown and focused.
    for _ in range(100):
        agent.stdin.write(before + agent_line("ready\n"))
        agent.stdin.flush()
        time.sleep(0.2)
        if os.path.exists(path) and open(path, errors="replace").read().endswith("ready\n"):
            break
    offset = os.path.getsize(path)
    start = time.perf_counter()
    agent.stdin.write(agent_line(text))
    agent.stdin.flush()
    seconds = wayland_speed.wait_for_file(path, offset + len(text.encode()))
    with open(path, "rb") as f:
        got = f.read()[offset:].decode(errors="replace")
    foot.kill()
    foot.wait()
    return time.perf_counter() - start if seconds is None else seconds, got


def type_into_gtk(gnome, agent, text):
    """The same into the tests' GTK window, which prints each text its input method commits."""
    recorder = subprocess.Popen(gnome.command(["/usr/bin/python3", RECORDER]), stdout=subprocess.PIPE, text=True)
    recorder.stdout.readline()  # ready
    time.sleep(0.5)
    typed = [c for c in text if c not in "\n\t"]
    start = time.perf_counter()
    agent.stdin.write(agent_line(text))
    agent.stdin.flush()
    got = []
    while len(got) < len(typed):
        line = recorder.stdout.readline()
        if not line:
            break
        if line.startswith("commit "):
            got += [chr(int(code, 16)) for code in line.split()[1:]]
    seconds = time.perf_counter() - start
    recorder.kill()
    return seconds, "".join(got), "".join(typed)


def typing(sway):
    text = input_speed.document_text()
    ascii_text = "".join(c for c in text if ord(c) < 128)
    rows = []
    for shell in (False, True):
        gnome = Gnome(shell)
        try:
            agent = subprocess.Popen(gnome.command([AGENT]), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
            if shell:
                seconds, got = type_into_foot(gnome, agent, text, before=b"K|ESC\n")
                rows.append(("gnome-shell + IBus (foot)", text, seconds, got))
            else:
                seconds, got, typed = type_into_gtk(gnome, agent, text)
                rows.append(("mutter (GTK window)", typed, seconds, got))
                seconds, got = type_into_foot(gnome, agent, ascii_text)
                rows.append(("mutter, ASCII (foot)", ascii_text, seconds, got))
            agent.stdin.close()
            agent.wait()
        finally:
            gnome.close()

    agent = None

    def agent_types_sway():
        nonlocal agent
        agent = subprocess.Popen(sway.command([sway.agent]), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        agent.stdin.write(agent_line(text))
        agent.stdin.flush()

    seconds, got = wayland_speed.type_into_foot(sway, text, agent_types_sway)
    agent.stdin.close()
    agent.wait()
    rows.append(("sway (foot)", text, seconds, got))
    server, display = input_speed.start_xvfb()
    try:
        env = input_speed.env_for(display)

        def agent_types_x11():
            nonlocal agent
            agent = subprocess.Popen([AGENT], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
            agent.stdin.write(agent_line(text))
            agent.stdin.flush()

        seconds, got = input_speed.type_into_xterm(env, text, agent_types_x11)
        agent.stdin.close()
        agent.wait()
        rows.append(("X11 (xterm)", text, seconds, got))
    finally:
        server.terminate()
        server.wait()
    print(f"T, {len(text)} characters, {len(set(c for c in text if ord(c) > 127))} distinct non-ASCII:")
    for name, expected, seconds, got in rows:
        result = input_speed.compare(expected, got)
        print(f"  agent on {name:26} {len(expected) / seconds:8.0f} chars/s  {seconds:6.2f} s  "
              + "  ".join(f"{k}={v}" for k, v in result.items()))


def streaming(sway):
    printer = ["sh", "-c", "while :; do date +%s.%N; done"]
    gnome = Gnome()
    try:
        rows = [("mutter", wayland_speed.stream_cost(gnome.command([AGENT]), None, lambda: subprocess.Popen(
            gnome.command(["foot"] + printer), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))]
    finally:
        gnome.close()
    rows.append(("sway", wayland_speed.stream_cost(sway.command([sway.agent]), None, lambda: subprocess.Popen(
        sway.command(["foot", "--app-id=busy"] + printer), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))))
    server, display = input_speed.start_xvfb()
    try:
        env = input_speed.env_for(display)
        rows.append(("X11", wayland_speed.stream_cost([AGENT], env, lambda: subprocess.Popen(
            ["xterm", "-geometry", "160x50+0+0", "-e"] + printer, env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))))
    finally:
        server.terminate()
        server.wait()
    print("Streaming STREAM|30|80|1, 1280x720 (mutter, sway) and 1280x1024 (Xvfb), a terminal printing without pause:")
    print(f"  {'desktop':8} {'screen':6} {'frames/s':>9} {'CPU ms/frame':>13} {'CPU % of a core':>16}")
    for desktop, results in rows:
        for phase, rate, cpu, frames in results:
            per_frame = f"{1000 * cpu / frames:13.2f}" if frames else f"{'-':>13}"
            print(f"  {desktop:8} {phase:6} {rate:9.1f} {per_frame} {100 * cpu / wayland_speed.STREAM_SECONDS:16.1f}")


def main():
    sway = wayland_speed.Sway()
    try:
        streaming(sway)
        print()
        typing(sway)
    finally:
        sway.close()


if __name__ == "__main__":
    main()
