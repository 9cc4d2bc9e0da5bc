// A small X client for the tests: it maps a window over the whole screen, takes the input
// focus and writes one line to standard output for each motion, button and key event it gets:
//
//   ready <width> <height>                once the window is mapped and focused
//   motion <x> <y> <state>
//   press|release <button> <x> <y> <state> <time>
//   keypress|keyrelease <keycode> <keysym> <state>
//
// keysym is what XLookupString makes of the event, state the modifier mask; both in hex with
// 0x. time is the server's timestamp of the event, in milliseconds. The recorder leaves XKB alone:
// Xlib's XKB code, when it falls behind, can miss changes to the keyboard mapping, while the core
// protocol's notices bring every change. Lines on standard input ask for more:
//
//   sync      answered with "synced" once every event the server sent before is written
//   keymap    answered with "keymap" and the keycodes that hold any keysym
//   slow <us> from now on takes that long over each key event, as a busy application does
//   warp <x> <y>  moves the pointer there itself, answered with "warped"
//   killowner kills with XKillClient the client whose window opens the first line of the
//             root window's _INPUTSYNTH_KEYCODES (the spare keycodes one program holds),
//             answered with "killed <window>", or "killed 0" when there is none
//
// The program ends when its standard input ends.
#include "tests/cover.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

static Display* dpy;
static std::string out;
static long lag;

static void flush() {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = write(1, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    out.clear();
}

static void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
    out += '\n';
}

static void record(XEvent& e) {
    switch (e.type) {
    case MotionNotify:
        say("motion %d %d 0x%x", e.xmotion.x_root, e.xmotion.y_root, e.xmotion.state);
        break;
    case ButtonPress:
    case ButtonRelease:
        say("%s %u %d %d 0x%x %lu", e.type == ButtonPress ? "press" : "release", e.xbutton.button,
            e.xbutton.x_root, e.xbutton.y_root, e.xbutton.state, (unsigned long)e.xbutton.time);
        break;
    case KeyPress:
    case KeyRelease: {
        if (lag > 0) usleep((useconds_t)lag);
        char text[32];
        KeySym ks = NoSymbol;
        XLookupString(&e.xkey, text, sizeof text, &ks, nullptr);
        say("%s %u 0x%lx 0x%x", e.type == KeyPress ? "keypress" : "keyrelease", e.xkey.keycode,
            (unsigned long)ks, e.xkey.state);
        break;
    }
    case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        break;
    }
}

static void pending() {
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        record(e);
    }
}

static void keymap() {
    int lo, hi, per;
    XDisplayKeycodes(dpy, &lo, &hi);
    KeySym* m = XGetKeyboardMapping(dpy, (KeyCode)lo, hi - lo + 1, &per);
    std::string line = "keymap";
    for (int k = lo; k <= hi; k++) {
        bool any = false;
        for (int j = 0; j < per; j++) any = any || m[(k - lo) * per + j] != NoSymbol;
        if (any) line += " " + std::to_string(k);
    }
    XFree(m);
    // Longer than say() takes: the keycodes near the top would be cut off.
    out += line + "\n";
}

static void killowner() {
    Atom marks = XInternAtom(dpy, "_INPUTSYNTH_KEYCODES", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long w = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), marks, 0, 1L << 20, False, AnyPropertyType,
                           &type, &format, &n, &after, &data) == Success &&
        data && n)
        w = strtoul((const char*)data, nullptr, 16);
    if (data) XFree(data);
    if (w) XKillClient(dpy, w);
    XSync(dpy, False);
    say("killed 0x%lx", w);
}

static void ready() {
    Window w = cover(dpy, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask);
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
    int s = DefaultScreen(dpy);
    say("ready %d %d", DisplayWidth(dpy, s), DisplayHeight(dpy, s));
}

// Handles the complete lines in buf and keeps the rest for later.
static void commands(std::string& buf) {
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
        std::string cmd = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        if (cmd == "sync") {
            XSync(dpy, False);
            pending();
            say("synced");
        } else if (cmd == "keymap") {
            keymap();
        } else if (cmd == "killowner") {
            killowner();
        } else if (cmd.compare(0, 5, "slow ") == 0) {
            lag = std::atol(cmd.c_str() + 5);
        } else if (cmd.compare(0, 5, "warp ") == 0) {
            int x = 0, y = 0;
            sscanf(cmd.c_str() + 5, "%d %d", &x, &y);
            XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
            XSync(dpy, False);
            say("warped");
        }
    }
}

// A client killed already makes XKillClient fail; the recorder goes on.
static int unheeded(Display*, XErrorEvent*) {
    return 0;
}

int main() {
    XkbIgnoreExtension(True);
    XSetErrorHandler(unheeded);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    ready();
    flush();
    std::string buf;
    for (;;) {
        pending();
        flush();
        pollfd p[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) {
            char chunk[512];
            ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) break;
            buf.append(chunk, (size_t)n);
            commands(buf);
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
