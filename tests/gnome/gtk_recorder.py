#!/usr/bin/python3
"""A GTK window of the tests' own: one fullscreen window, painted in the
colours its argument names (RRGGBB, or several split by commas for stripes
of equal width from left to right; light grey without one), that prints each
input event GTK hands it, one a line, so that a test sees what applications
receive, independently of the agent:

    ready WIDTH HEIGHT            shown and focused
    motion X Y                    the pointer moved, in window pixels
    button N press|double|release STATE
    scroll DX DY                  wheel steps, as GTK's deltas
    key press|release KEYVAL STATE
    commit HEX...                 text the input method committed, as code points

STATE is GDK's modifier mask. Keys go through GTK's own input method first,
as in any GTK application."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

BUTTON_KINDS = {
    Gdk.EventType.BUTTON_PRESS: "press",
    Gdk.EventType._2BUTTON_PRESS: "double",
    Gdk.EventType.BUTTON_RELEASE: "release",
}


def say(*words):
    print(*words, flush=True)


def main():
    colours = []
    for name in (sys.argv[1] if len(sys.argv) > 1 else "f0f0f0").split(","):
        colours.append(Gdk.RGBA())
        colours[-1].parse("#" + name)
    window = Gtk.Window(title="kestrim-recorder")
    area = Gtk.DrawingArea(can_focus=True)
    area.add_events(
        Gdk.EventMask.POINTER_MOTION_MASK | Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK
        | Gdk.EventMask.SCROLL_MASK | Gdk.EventMask.SMOOTH_SCROLL_MASK | Gdk.EventMask.KEY_PRESS_MASK
        | Gdk.EventMask.KEY_RELEASE_MASK)
    window.add(area)
    method = Gtk.IMMulticontext()
    method.connect("commit", lambda _, text: say("commit", *("%x" % ord(c) for c in text)))

    def draw(widget, cairo):
        stripe = widget.get_allocated_width() / len(colours)
        for i, colour in enumerate(colours):
            Gdk.cairo_set_source_rgba(cairo, colour)
            cairo.rectangle(i * stripe, 0, stripe, widget.get_allocated_height())
            cairo.fill()

    def key(_, event):
        if method.filter_keypress(event):
            return True
        kind = "press" if event.type == Gdk.EventType.KEY_PRESS else "release"
        say("key", kind, Gdk.keyval_name(event.keyval), int(event.state))
        return True

    def button(_, event):
        if event.type in BUTTON_KINDS:
            say("button", event.button, BUTTON_KINDS[event.type], int(event.state))

    def scroll(_, event):
        ok, dx, dy = event.get_scroll_deltas()
        if ok and (dx or dy):
            say("scroll", "%g" % dx, "%g" % dy)

    shown = []

    def focused(*_):
        if shown:
            return
        shown.append(True)
        # Every motion as it comes, not the last of each frame's.
        window.get_window().set_event_compression(False)
        method.set_client_window(area.get_window())
        method.focus_in()
        area.grab_focus()
        say("ready", area.get_allocated_width(), area.get_allocated_height())

    area.connect("draw", draw)
    area.connect("key-press-event", key)
    area.connect("key-release-event", key)
    area.connect("motion-notify-event", lambda _, e: say("motion", round(e.x), round(e.y)))
    area.connect("button-press-event", button)
    area.connect("button-release-event", button)
    area.connect("scroll-event", scroll)
    window.connect("focus-in-event", lambda *_: GLib.idle_add(focused) and False)
    window.fullscreen()
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
