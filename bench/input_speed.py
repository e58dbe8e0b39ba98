#!/usr/bin/env python3
"""Input speed of kestrim-agent on a private Xvfb, side by side with xdotool.

Not run by CI. Usage: bench/input_speed.py [path/to/kestrim-agent ...]

With several agents (a build before and after a change, say) each is
measured in the same run, on the same server, one after the other.

Measures M commands and K chords per second (xdotool once per command and
with the commands chained in one process), then types 2,000-character mixed
texts and a 4,000-character CJK text into a real xterm running `cat > FILE`
and compares the file with the text: characters lost, wrong, out of order.
The agent types each text three times: as one T line, as T lines of 200
characters written at once, and as the client library sends it (`kestrim
type`: lines of at most 200 characters, each written once the agent has read
the one before, so that a caller can stop between them), which shows what
the pieces cost and what the library adds (its own process start included).
"""
import base64
import difflib
import os
import subprocess
import sys
import tempfile
import time
from collections import Counter

AGENTS = sys.argv[1:] or [os.path.join(os.path.dirname(__file__), "..", "build", "kestrim-agent")]
MOVES = 20000
CHORDS = 5000
PER_PROCESS = 200


def start_xvfb(size="1280x1024"):
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(read, 1)
    os.close(read)
    return server, ":" + number.decode().strip()


def env_for(display):
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return env


def agent_name(agent):
    return "agent" if len(AGENTS) == 1 else f"agent {agent}"


def agent_seconds(env, agent_path, lines):
    """Time from the first command written to the agent's exit, less an empty run's."""
    def run(payload):
        start = time.perf_counter()
        agent = subprocess.Popen([agent_path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
        agent.communicate(payload)
        return time.perf_counter() - start
    empty = min(run(b"") for _ in range(3))
    return run(("\n".join(lines) + "\n").encode()) - empty


def per_process_seconds(env, argv, count):
    start = time.perf_counter()
    for _ in range(count):
        subprocess.run(argv, env=env, check=True)
    return (time.perf_counter() - start) / count


def chained_seconds(env, argv):
    start = time.perf_counter()
    subprocess.run(argv, env=env, check=True)
    return time.perf_counter() - start


def fit(text, length):
    """Cuts or repeats `text` to `length` characters, ending with a line feed."""
    while len(text) < length:
        text += text
    return text[:length - 1].rstrip("\n") + "." * (length - len(text[:length - 1].rstrip("\n")) - 1) + "\n"


def document_text():
    """A multilingual document: sections of English, French and German
    (Latin-1), Russian (Cyrillic), with emoji, tabs and newlines."""
    sections = [
        "Meeting notes\n\tThe quick brown fox jumps over the lazy dog; 0123456789 (ok) [yes] {no}.\n"
        "\tAction items: ship the build, fix the login bug, write the release notes ~ 100% done? \U0001F44D\n"
        "\tBudget: $1,250.00 + tax = total; see #42 & #43 @ noon | owner: pat_smith.\n",
        "Notes en fran\u00e7ais : d\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade, l'\u00e9l\u00e8ve \u00e0 l'\u00e9cole, "
        "o\u00f9 est la for\u00eat ? Tr\u00e8s bien, \u00e7a marche. \U0001F600\n"
        "Deutsch: Gr\u00fc\u00dfe aus M\u00fcnchen! \u00c4rger \u00fcber \u00d6l, sch\u00f6ne Stra\u00dfe, "
        "gro\u00dfe B\u00e4ume, \u00fcbrigens \u00bd Preis \u00a7 3.\n",
        "\u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u0442\u0435\u043a\u0441\u0442: \u0441\u044a\u0435\u0448\u044c "
        "\u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 \u043c\u044f\u0433\u043a\u0438\u0445 "
        "\u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a, "
        "\u0434\u0430 \u0432\u044b\u043f\u0435\u0439 \u0447\u0430\u044e. \u041f\u0440\u0438\u0432\u0435\u0442, "
        "\u043c\u0438\u0440! \U0001F680\n",
    ]
    counts = [700, 700, 600]
    return "".join(fit(section, n) for section, n in zip(sections, counts))


def interleaved_text():
    """A harder case: seven languages line by line, Cyrillic and Greek both,
    so the distinct characters never fit the spare keycodes at once."""
    paragraphs = [
        "The quick brown fox jumps over the lazy dog; 0123456789 (ok) [yes] {no}.",
        "Fran\u00e7ais: d\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade, \u00e9l\u00e8ve \u00e0 l'\u00e9cole, co\u00f6p\u00e9ration.",
        "Deutsch: Gr\u00fc\u00dfe aus M\u00fcnchen, \u00c4rger \u00fcber \u00d6l, sch\u00f6ne Stra\u00dfe.",
        "\u0420\u0443\u0441\u0441\u043a\u0438\u0439: \u0441\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 "
        "\u044d\u0442\u0438\u0445 \u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 "
        "\u0431\u0443\u043b\u043e\u043a, \u0434\u0430 \u0432\u044b\u043f\u0435\u0439 \u0447\u0430\u044e.",
        "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac: \u03be\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 "
        "\u03c4\u03b7\u03bd \u03c8\u03c5\u03c7\u03bf\u03c6\u03b8\u03cc\u03c1\u03b1 \u03b2\u03b4\u03b5\u03bb\u03c5\u03b3\u03bc\u03af\u03b1.",
        "Emoji \U0001F600 \U0001F680 \U0001F44D \u2764 \U0001F30D\tand a tab\tor two.",
        "Espa\u00f1ol: \u00bfQu\u00e9 tal? \u00a1Ma\u00f1ana! \u00a3 \u00a5 \u00a9 \u00b0 \u00b1 \u00bd.",
    ]
    return fit("\n".join(paragraphs) + "\n", 2000)


def compare(expected, got):
    lost = wrong = extra = 0
    deleted, inserted = Counter(), Counter()
    for op, a1, a2, b1, b2 in difflib.SequenceMatcher(None, expected, got, autojunk=False).get_opcodes():
        if op == "delete":
            lost += a2 - a1
            deleted.update(expected[a1:a2])
        elif op == "insert":
            extra += b2 - b1
            inserted.update(got[b1:b2])
        elif op == "replace":
            wrong += max(a2 - a1, b2 - b1)
            deleted.update(expected[a1:a2])
            inserted.update(got[b1:b2])
    moved = sum((deleted & inserted).values())
    return {"lost": lost, "wrong": wrong, "extra": extra, "out of order": moved}


def type_into_xterm(env, text, typist):
    """Starts an xterm running cat > FILE, lets `typist(window)` type, waits for the file."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "typed.txt")
        xterm = subprocess.Popen(["xterm", "-u8", "-geometry", "160x50+0+0", "-e", "sh", "-c", f"exec cat > {path}"],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(xterm.pid)], env=env,
                                capture_output=True, text=True, check=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "mousemove", "400", "300"], env=env, check=True)
        time.sleep(0.5)
        start = time.perf_counter()
        typist()
        expected = text.encode()
        last_size, last_change = -1, time.perf_counter()
        while True:
            size = os.path.getsize(path) if os.path.exists(path) else 0
            now = time.perf_counter()
            if size != last_size:
                last_size, last_change = size, now
            if size >= len(expected):
                done = now
                break
            if now - last_change > 5:
                done = last_change
                break
            time.sleep(0.002)
        got = open(path, encoding="utf-8", errors="replace").read()
        xterm.kill()
        xterm.wait()
        return done - start, got


def t_lines(text, characters):
    return b"".join(("T|" + base64.b64encode(text[i:i + characters].encode()).decode() + "\n").encode()
                    for i in range(0, len(text), characters))


def type_text(env, text):
    # Each typist is left running while the typed text is awaited: the
    # time is until the last character arrives, not until the typist ends.
    running = []

    def agent_types(agent_path, lines):
        def typist():
            agent = subprocess.Popen([agent_path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
            agent.stdin.write(lines)
            agent.stdin.flush()
            running.append(agent)
        return typist

    def kestrim_types(agent_path):
        # The tool beside each agent, typing through the client library.
        tool = os.path.join(os.path.dirname(agent_path), "kestrim")
        return lambda: running.append(
            subprocess.Popen([tool, "--agent", agent_path, "type", text], stdin=subprocess.PIPE, env=env))

    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
        f.write(text)
        text_file = f.name
    typists = [typist for agent in AGENTS for typist in (
        (f"{agent_name(agent)}, one T line", agent_types(agent, t_lines(text, len(text)))),
        (f"{agent_name(agent)}, 200-character T lines", agent_types(agent, t_lines(text, 200))),
        (f"kestrim type beside {agent_name(agent)}", kestrim_types(agent)),
    )] + [
        ("xdotool type (default delay)", lambda: subprocess.run(["xdotool", "type", "--file", text_file], env=env)),
        ("xdotool type --delay 0",
         lambda: subprocess.run(["xdotool", "type", "--delay", "0", "--file", text_file], env=env)),
    ]
    for name, typist in typists:
        seconds, got = type_into_xterm(env, text, typist)
        for process in running:
            process.stdin.close()
            process.wait()
        running.clear()
        result = compare(text, got)
        print(f"{name:40} {len(text) / seconds:8.0f} chars/s  {seconds:6.2f} s  "
              + "  ".join(f"{k}={v}" for k, v in result.items()))
    os.unlink(text_file)


def cjk_text():
    """4,000 distinct CJK ideographs in lines of 80, none of them in the keymap."""
    characters = [chr(0x4E00 + i) for i in range(3950)]
    lines = ["".join(characters[i:i + 79]) for i in range(0, len(characters), 79)]
    return "\n".join(lines) + "\n"


def main():
    server, display = start_xvfb()
    env = env_for(display)
    try:
        rows = []
        moves = [f"M|{1 if i % 2 == 0 else -1}|0" for i in range(MOVES)]
        for agent in AGENTS:
            t = agent_seconds(env, agent, ["A|0.5|0.5"] + moves)
            rows.append(("M moves", agent_name(agent), MOVES / t))
        t = per_process_seconds(env, ["xdotool", "mousemove_relative", "--", "1", "0"], PER_PROCESS)
        rows.append(("M moves", "xdotool, one process each", 1 / t))
        argv = ["xdotool"]
        for i in range(MOVES):
            argv += ["mousemove_relative", "--", "1" if i % 2 == 0 else "-1", "0"]
        t = chained_seconds(env, argv)
        rows.append(("M moves", "xdotool, chained", MOVES / t))

        for agent in AGENTS:
            t = agent_seconds(env, agent, ["K|ctrl+shift+f5"] * CHORDS)
            rows.append(("K chords", agent_name(agent), CHORDS / t))
        t = per_process_seconds(env, ["xdotool", "key", "ctrl+shift+F5"], PER_PROCESS)
        rows.append(("K chords", "xdotool, one process each", 1 / t))
        t = chained_seconds(env, ["xdotool", "key", "--delay", "0"] + ["ctrl+shift+F5"] * CHORDS)
        rows.append(("K chords", "xdotool, chained (--delay 0)", CHORDS / t))

        width = max(32, *(len(who) for _, who, _ in rows))
        print(f"{'what':10} {'who':{width}} {'per second':>12}")
        for what, who, rate in rows:
            print(f"{what:10} {who:{width}} {rate:12.0f}")

        for label, text in (("document", document_text()), ("interleaved", interleaved_text()), ("CJK", cjk_text())):
            print(f"\nT, {label} text: {len(text)} characters ({sum(1 for c in text if ord(c) > 127)} non-ASCII, "
                  f"{len(set(c for c in text if ord(c) > 127))} distinct non-ASCII, {text.count(chr(9))} tabs, "
                  f"{text.count(chr(10))} newlines) into xterm running cat > FILE")
            type_text(env, text)

    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
