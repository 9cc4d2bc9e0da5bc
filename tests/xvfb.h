// A private X server for tests and benchmarks: an Xvfb on a display number it picks itself,
// which admits only clients that hold its cookie.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct xserver {
    pid_t pid = -1;
    int display = -1;   // -1 when it did not come up
    std::string cookie; // the authority file its clients need; "" when extra chose its own
};

// The path of Xvfb on PATH, or "" when it is not installed.
std::string xvfb();
// Starts Xvfb on a free display with one 1280x1024 screen, no TCP, and the extra arguments;
// returns once the server accepts connections. Unless extra names an -auth file, the server
// gets a fresh random cookie: display numbers are reused, and a client elsewhere on the machine
// still aiming at an earlier server of that number must not reach this one.
xserver startx(const std::vector<std::string>& extra = {});
// Starts Xvfb as startx does, but on the display number given; display is -1 (and the server
// stopped) when it did not come up there, as when the number is taken.
xserver startxat(int display, const std::vector<std::string>& extra = {});
// Stops the server and starts a new one on its display number with the same authority file, so
// that a client that lost the old server can reach the new one as it reached the old; extra
// arguments of the first start are not repeated. False, with display -1, when it did not come
// up; stopx still removes the authority file.
bool restartx(xserver& s);
// Stops the server, waits for it and removes its authority file; does nothing for one that
// never started.
void stopx(xserver& s);
// Names the server in DISPLAY, and its authority file in XAUTHORITY, for this process and the
// children it starts.
void use(const xserver& s);
