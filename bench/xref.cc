// The least a client must do to turn move lines into pointer motion: reads "m X Y" lines from
// standard input, parses the two numbers with strtod, sends one XTest motion and flushes. The
// X11 benchmark measures it beside inputsynth as the reference for delivery's cost.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cstdio>
#include <cstdlib>

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        if (line[0] != 'm') continue;
        char* end;
        double x = strtod(line + 1, &end);
        double y = strtod(end, nullptr);
        XTestFakeMotionEvent(d, -1, (int)x, (int)y, CurrentTime);
        XFlush(d);
    }
    XCloseDisplay(d);
    return 0;
}
