#!/usr/bin/python3
# A GTK 3 text field for the X11 tests and benchmarks: a window over the screen's top-left corner with
# one multi-line text view that takes the focus. Prints "ready" once it has the focus; each
# "dump" line on standard input is answered with the text so far, UTF-8 in hex, on one line.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

win = Gtk.Window(title="field")
win.set_default_size(800, 600)
win.move(0, 0)
view = Gtk.TextView()
win.add(view)
announced = False


def focused(*_):
    global announced
    if not announced:
        announced = True
        print("ready", flush=True)
    return False


def command(fd, _cond):
    line = os.read(fd, 4096)
    if not line:
        Gtk.main_quit()
        return False
    for cmd in line.decode().split():
        if cmd == "dump":
            buf = view.get_buffer()
            text = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
            print(text.encode().hex() or "-", flush=True)
        elif cmd == "clear":
            view.get_buffer().set_text("")
            print("cleared", flush=True)
    return True


win.connect("destroy", Gtk.main_quit)
view.connect("focus-in-event", focused)
win.show_all()
win.get_window().focus(0)
view.grab_focus()
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
Gtk.main()
