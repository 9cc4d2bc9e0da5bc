// Running the built program on streams too large to hold, or on a standard input that is no
// pipe at all: input is produced in pieces while it runs, and its trace is looked at as it comes.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct drive {
    // Standard input: -2 for a pipe fed from more, -1 for none at all (closed), or a descriptor
    // to hand over as it is.
    int input = -2;
    // Appends the next piece of input to its argument; false once the input is complete.
    std::function<bool(std::string&)> more = [](std::string&) { return false; };
    // Sees each piece of the trace as it arrives; false makes us close our end of the trace.
    std::function<bool(const char*, size_t)> traced = [](const char*, size_t) { return true; };
    // Asked once all input is written: true when the program has handled it all and standard
    // input may be closed (after held has run). By default input is closed at once.
    std::function<bool()> handled = [] { return true; };
    std::function<void(pid_t)> held = [](pid_t) {};
    // Set O_NONBLOCK on the program's end of the input pipe.
    bool nonblocking = false;
    // In a sanitized build, free memory at once rather than holding it in quarantine, so that
    // the program's peak memory is its own; a plain build ignores this.
    bool noquarantine = false;
    // Arguments after the program's name.
    std::vector<std::string> args;
};

struct ended {
    std::string out, err;
    int status = -1; // exit status, or 128 + signal number
};

// Splits a trace into lines for f, carrying a partial line over from one piece to the next.
struct linesplit {
    std::string part;
    template <typename F> void feed(const char* s, size_t n, F f) {
        part.append(s, n);
        size_t start = 0;
        for (size_t nl; (nl = part.find('\n', start)) != std::string::npos; start = nl + 1)
            f(std::string_view(part).substr(start, nl - start));
        part.erase(0, start);
    }
};

// A trace line without its time field.
inline std::string_view untime(std::string_view line) {
    size_t at = line.rfind(" t=");
    return at == std::string_view::npos ? line : line.substr(0, at);
}

inline ended spawn(drive& d) {
    int in[2] = {-1, -1}, out[2], err[2], tr[2];
    if ((d.input == -2 && pipe(in)) || pipe(out) || pipe(err) || pipe(tr)) return {"", "pipe", -1};
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], tr[0], tr[1]})
        if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (d.nonblocking) fcntl(in[0], F_SETFL, O_NONBLOCK);
    // Our writes must never block: the program may be waiting for us to read its trace.
    if (in[1] >= 0) fcntl(in[1], F_SETFL, O_NONBLOCK);
    int give = d.input == -2 ? in[0] : d.input;
    pid_t pid = fork();
    if (pid == 0) {
        // Above every descriptor the child will own, so dup2 cannot clobber one still needed.
        int hi[4] = {give >= 0 ? fcntl(give, F_DUPFD_CLOEXEC, 10) : -1,
                     fcntl(out[1], F_DUPFD_CLOEXEC, 10), fcntl(err[1], F_DUPFD_CLOEXEC, 10),
                     fcntl(tr[1], F_DUPFD_CLOEXEC, 10)};
        for (int target = 0; target < 4; target++) {
            if (hi[target] < 0)
                close(target);
            else
                dup2(hi[target], target);
        }
        if (d.noquarantine) {
            const char* old = getenv("ASAN_OPTIONS");
            std::string opts = old ? std::string(old) + ":" : "";
            setenv("ASAN_OPTIONS",
                   (opts + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(), 1);
        }
        std::string bin = INPUTSYNTH_BIN;
        std::vector<char*> argv = {&bin[0]};
        for (std::string& a : d.args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (in[0] >= 0) close(in[0]);
    close(out[1]);
    close(err[1]);
    close(tr[1]);
    signal(SIGPIPE, SIG_IGN);
    ended e;
    int wfd = in[1];
    std::string pending;
    size_t sent = 0;
    bool complete = false;
    int rfds[3] = {out[0], err[0], tr[0]};
    char buf[1 << 16];
    for (;;) {
        if (wfd >= 0 && sent == pending.size()) {
            pending.clear();
            sent = 0;
            if (!complete) complete = !d.more(pending);
            if (complete && pending.empty() && d.handled()) {
                d.held(pid);
                close(wfd);
                wfd = -1;
            }
        }
        pollfd p[4];
        int np = 0;
        for (int fd : rfds)
            if (fd >= 0) p[np++] = {fd, POLLIN, 0};
        if (wfd >= 0 && sent < pending.size()) p[np++] = {wfd, POLLOUT, 0};
        if (np == 0 && wfd < 0) break;
        // Waiting for the program to catch up with input already written: look again soon.
        int wait = (wfd >= 0 && sent == pending.size()) ? 10 : -1;
        if (poll(p, (nfds_t)np, wait) < 0 && errno == EINTR) continue;
        for (int k = 0; k < np; k++) {
            if (!p[k].revents) continue;
            if (p[k].fd == wfd) {
                ssize_t n = write(wfd, pending.data() + sent, pending.size() - sent);
                if (n > 0) sent += (size_t)n;
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    e.err += "[input refused: " + std::string(strerror(errno)) + "]";
                    close(wfd);
                    wfd = -1;
                }
                continue;
            }
            for (int& fd : rfds) {
                if (p[k].fd != fd) continue;
                ssize_t n = read(fd, buf, sizeof buf);
                bool keep = n > 0;
                if (n > 0 && fd == rfds[2]) keep = d.traced(buf, (size_t)n);
                if (n > 0 && fd == rfds[0]) e.out.append(buf, (size_t)n);
                if (n > 0 && fd == rfds[1]) e.err.append(buf, (size_t)n);
                if (!keep) {
                    close(fd);
                    fd = -1;
                }
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return e;
}

// The peak resident memory of a running process, in kilobytes, or -1.
inline long peakkb(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    fclose(f);
    return kb;
}
