#include "tests/xvfb.h"

#include "tests/spawn.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

std::string xvfb() {
    return onpath("Xvfb");
}

// Writes an authority file of one entry that any display number on any local address matches,
// holding a random MIT-MAGIC-COOKIE-1; returns its path, or "" when it cannot be written.
static std::string cookiefile() {
    char path[] = "/tmp/xvfb-cookie-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    unsigned char key[16];
    std::random_device rd;
    for (unsigned char& k : key) k = (unsigned char)rd();
    // Family 0xffff (any address), empty address and display number, then the name and the key.
    std::string entry("\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10", 28);
    entry.append((const char*)key, sizeof key);
    bool ok = write(fd, entry.data(), entry.size()) == (ssize_t)entry.size();
    close(fd);
    if (ok) return path;
    unlink(path);
    return "";
}

// Starts Xvfb for s on display (-1: the lowest free one), with s.cookie as its authority file
// unless that is ""; s.display stays -1 when it did not come up.
static void launchx(xserver& s, int display, const std::vector<std::string>& extra) {
    std::string path = xvfb();
    if (path.empty()) return;
    wiring w;
    w.argv = {path};
    if (display >= 0) w.argv.push_back(":" + std::to_string(display));
    w.argv.insert(w.argv.end(),
                  {"-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!s.cookie.empty()) w.argv.insert(w.argv.end(), {"-auth", s.cookie});
    w.argv.insert(w.argv.end(), extra.begin(), extra.end());
    w.in = devnull;
    w.out = devnull;
    w.err = devnull;
    // Xvfb writes the display number it took once it is ready for clients.
    proc p = start(w);
    if (p.pid < 0) return;
    s.pid = p.pid;
    inlines r{p.trace, ""};
    std::string n;
    if (takeline(r, n, 20000) && !n.empty()) s.display = std::atoi(n.c_str());
    close(p.trace);
}

static xserver startx1(int display, const std::vector<std::string>& extra) {
    xserver s;
    if (xvfb().empty()) return s;
    bool ownauth = false;
    for (const std::string& a : extra) ownauth = ownauth || a == "-auth";
    if (!ownauth) {
        s.cookie = cookiefile();
        if (s.cookie.empty()) return s;
    }
    launchx(s, display, extra);
    return s;
}

xserver startx(const std::vector<std::string>& extra) {
    return startx1(-1, extra);
}

xserver startxat(int display, const std::vector<std::string>& extra) {
    xserver s = startx1(display, extra);
    if (s.display == display) return s;
    stopx(s);
    s.display = -1;
    return s;
}

bool restartx(xserver& s) {
    int display = s.display;
    if (display < 0) return false;
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
    }
    s.pid = -1;
    s.display = -1;
    launchx(s, display, {});
    if (s.display == display) return true;
    s.display = -1;
    return false;
}

void stopx(xserver& s) {
    if (!s.cookie.empty()) unlink(s.cookie.c_str());
    s.cookie.clear();
    if (s.pid <= 0) return;
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

void use(const xserver& s) {
    setenv("DISPLAY", (":" + std::to_string(s.display)).c_str(), 1);
    if (s.cookie.empty())
        unsetenv("XAUTHORITY");
    else
        setenv("XAUTHORITY", s.cookie.c_str(), 1);
}
