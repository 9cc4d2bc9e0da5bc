#include "tests/xvfb.h"

#include "tests/spawn.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string xvfb() {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return dir + "/Xvfb";
    return "";
}

xserver startx(const std::vector<std::string>& extra) {
    xserver s;
    std::string path = xvfb();
    if (path.empty()) return s;
    wiring w;
    w.argv = {path, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    w.argv.insert(w.argv.end(), extra.begin(), extra.end());
    w.in = devnull;
    w.out = devnull;
    w.err = devnull;
    // Xvfb writes the display number it took once it is ready for clients.
    proc p = start(w);
    if (p.pid < 0) return s;
    s.pid = p.pid;
    inlines r{p.trace, ""};
    std::string n;
    if (takeline(r, n, 20000) && !n.empty()) s.display = std::atoi(n.c_str());
    close(p.trace);
    return s;
}

void stopx(xserver& s) {
    if (s.pid <= 0) return;
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

void use(const xserver& s) {
    setenv("DISPLAY", (":" + std::to_string(s.display)).c_str(), 1);
}
