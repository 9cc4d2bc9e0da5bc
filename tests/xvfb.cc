#include "tests/xvfb.h"

#include "tests/spawn.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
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

xserver startx(const std::vector<std::string>& extra) {
    xserver s;
    std::string path = xvfb();
    if (path.empty()) return s;
    wiring w;
    w.argv = {path, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    bool ownauth = false;
    for (const std::string& a : extra) ownauth = ownauth || a == "-auth";
    if (!ownauth) {
        s.cookie = cookiefile();
        if (s.cookie.empty()) return s;
        w.argv.insert(w.argv.end(), {"-auth", s.cookie});
    }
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
