// A private X server for tests and benchmarks: an Xvfb on a display number it picks itself.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct xserver {
    pid_t pid = -1;
    int display = -1; // -1 when it did not come up
};

// The path of Xvfb on PATH, or "" when it is not installed.
std::string xvfb();
// Starts Xvfb on a free display with one 1280x1024 screen, no TCP, and the extra arguments;
// returns once the server accepts connections.
xserver startx(const std::vector<std::string>& extra = {});
// Stops the server and waits for it; does nothing for one that never started.
void stopx(xserver& s);
// Names the server in DISPLAY, for this process and the children it starts.
void use(const xserver& s);
