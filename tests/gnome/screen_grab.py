#!/usr/bin/python3
"""The tests' own screenshot of a GNOME session: a screen cast of the
primary monitor of its own, without the pointer, through GStreamer's
PipeWire source, one frame written to standard output as a binary PPM."""
import sys

import dbus
import gi
from dbus.mainloop.glib import DBusGMainLoop

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

SCREEN_CAST = "org.gnome.Mutter.ScreenCast"


def main():
    DBusGMainLoop(set_as_default=True)
    Gst.init(None)
    bus = dbus.SessionBus()
    service = dbus.Interface(bus.get_object(SCREEN_CAST, "/org/gnome/Mutter/ScreenCast"), SCREEN_CAST)
    session = dbus.Interface(bus.get_object(SCREEN_CAST, service.CreateSession({})), SCREEN_CAST + ".Session")
    stream = bus.get_object(SCREEN_CAST, session.RecordMonitor("", {"cursor-mode": dbus.UInt32(0)}))
    loop = GLib.MainLoop()
    nodes = []
    stream.connect_to_signal("PipeWireStreamAdded", lambda node: (nodes.append(int(node)), loop.quit()),
                             dbus_interface=SCREEN_CAST + ".Stream")
    session.Start()
    GLib.timeout_add_seconds(5, loop.quit)
    loop.run()
    if not nodes:
        sys.exit("no node")
    pipeline = Gst.parse_launch(
        "pipewiresrc path=%d num-buffers=1 ! videoconvert ! video/x-raw,format=RGB ! appsink name=sink" % nodes[0])
    sink = pipeline.get_by_name("sink")
    pipeline.set_state(Gst.State.PLAYING)
    sample = sink.emit("try-pull-sample", 5 * Gst.SECOND)
    if sample is None:
        sys.exit("no frame")
    caps = sample.get_caps().get_structure(0)
    width, height = caps.get_value("width"), caps.get_value("height")
    _, mapped = sample.get_buffer().map(Gst.MapFlags.READ)
    data = bytes(mapped.data)
    stride = len(data) // height
    out = sys.stdout.buffer
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    for y in range(height):
        out.write(data[y * stride:y * stride + width * 3])
    out.flush()
    pipeline.set_state(Gst.State.NULL)
    session.Stop()


if __name__ == "__main__":
    main()
