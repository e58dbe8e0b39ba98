"""Takes one screenshot and reads the clipboard, with the standard library only."""
import base64
import subprocess
import sys


def read_exactly(stream, n):
    data = stream.read(n)
    if len(data) != n:
        raise EOFError("the agent's output ended")
    return data


def read_packet(stream):
    header = read_exactly(stream, 6)
    if header[:2] != b"\xaa\x55":
        raise ValueError("bad packet marker")
    return read_exactly(stream, int.from_bytes(header[2:6], "big"))


def main(agent_path):
    agent = subprocess.Popen([agent_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    announcement = [read_packet(agent.stdout)[1:].decode() for _ in range(3)]
    print("announced", announcement)

    agent.stdin.write(b"STREAM|5|80|0.5\n")
    agent.stdin.flush()
    while True:
        payload = read_packet(agent.stdout)
        if payload == b"TPERM|SCREEN=0":
            print("the screen cannot be captured")
            break
        if payload[:4] == b"AP\x01\x00":
            width = int.from_bytes(payload[4:6], "big")
            height = int.from_bytes(payload[6:8], "big")
            with open("example.jpg", "wb") as f:
                f.write(payload[20:])
            print("frame", width, height)
            break

    agent.stdin.write(b"STREAM|0\nCLIP_SET|" + base64.b64encode("héllo | world".encode()) + b"\nCLIP_GET\n")
    agent.stdin.flush()
    while True:
        payload = read_packet(agent.stdout)
        if payload[:6] == b"TCLIP|":
            print("clipboard", base64.b64decode(payload[6:]).decode())
            break

    agent.stdin.close()
    return agent.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "kestrim-agent"))
