#!/usr/bin/python3
# A GTK 3 text field for the Wayland tests: one window with one multi-line text view that
# takes the focus. Prints "ready" once the window is drawn. Each line on standard
# input is a request: "dump" is answered with the text so far, UTF-8 in hex ("-" for none),
# "clicks" with the number of button presses the view has seen, "clear" empties the field and
# answers "cleared".
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

win = Gtk.Window(title="field")
view = Gtk.TextView()
win.add(view)
presses = 0
announced = False


def drawn(*_):
    global announced
    if not announced:
        announced = True
        print("ready", flush=True)
    return False


def pressed(*_):
    global presses
    presses += 1
    return False


def request(fd, _cond):
    data = os.read(fd, 4096)
    if not data:
        Gtk.main_quit()
        return False
    for cmd in data.decode().split():
        if cmd == "dump":
            buf = view.get_buffer()
            text = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
            print(text.encode().hex() or "-", flush=True)
        elif cmd == "clicks":
            print(presses, flush=True)
        elif cmd == "clear":
            view.get_buffer().set_text("")
            print("cleared", flush=True)
    return True


win.connect("destroy", Gtk.main_quit)
win.connect("map-event", drawn)
view.connect("button-press-event", pressed)
win.show_all()
view.grab_focus()
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, request)
Gtk.main()
