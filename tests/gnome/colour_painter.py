#!/usr/bin/python3
"""A fullscreen GTK window of the tests' own that repaints itself on every
frame mutter lets it draw, paint N in colour N of a cycle of 216 (each
channel in steps of 51, N % 6, N / 6 % 6 and N / 36 % 6 of them), and
prints

    painted N                     mutter has shown paint N

once mutter has told GTK that the frame of paint N was presented, so that a
test knows which paint the screen showed at the latest by then."""
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def colour(n):
    c = n % 216
    return c % 6 * 0.2, c // 6 % 6 * 0.2, c // 36 * 0.2


def main():
    window = Gtk.Window(title="kestrim-painter")
    area = Gtk.DrawingArea()
    window.add(area)
    painting = {"next": 1, "frames": {}}  # the paint of each frame not yet presented

    def draw(widget, cairo):
        painting["frames"][widget.get_frame_clock().get_frame_counter()] = painting["next"]
        cairo.set_source_rgb(*colour(painting["next"]))
        cairo.paint()

    def tick(widget, clock):
        for frame in sorted(painting["frames"]):
            timings = clock.get_timings(frame)
            if timings is None or timings.get_complete():
                paint = painting["frames"].pop(frame)
                if timings is not None:
                    print("painted", paint, flush=True)
        painting["next"] += 1
        widget.queue_draw()
        return True

    area.connect("draw", draw)
    area.add_tick_callback(tick)
    window.fullscreen()
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
