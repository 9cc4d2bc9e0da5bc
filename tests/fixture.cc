#include "fixture.h"

#include "dispatch.h"
#include "state.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

void fresh() {
    static bool started = [] {
        standin_trace(-1);
        startup();
        return true;
    }();
    (void)started;
    pos = CGPoint{0, 0};
    down.clear();
    flags = 0;
    fillmods();
    standin_fail(0);
    standin_record(true);
}

void feed(const std::string& text) {
    size_t i = 0;
    while (i <= text.size()) {
        size_t nl = text.find('\n', i);
        if (nl == std::string::npos) nl = text.size();
        handle(text.data() + i, nl - i);
        i = nl + 1;
    }
}

std::string untimed(const std::string& line) {
    size_t at = line.rfind(" t=");
    return at == std::string::npos ? line : line.substr(0, at);
}

std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const standin_post& p : standin_posts())
        out.push_back(p.pause ? "pause " + std::to_string(p.us)
                              : untimed(standin_line(p.ev, p.tap, p.t)));
    return out;
}

std::vector<std::string> lines(const std::string& trace) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < trace.size()) {
        size_t nl = trace.find('\n', i);
        if (nl == std::string::npos) nl = trace.size();
        out.push_back(untimed(trace.substr(i, nl - i)));
        i = nl + 1;
    }
    return out;
}

// Moves fd to target in the child, whatever descriptors the pipes happened to get.
static void place(int fd, int target) {
    if (fd == target) {
        fcntl(fd, F_SETFD, 0);
        return;
    }
    dup2(fd, target);
}

outcome launch(const std::string& input, const std::vector<std::string>& args) {
    int in[2], out[2], err[2], tr[2];
    if (pipe(in) || pipe(out) || pipe(err) || pipe(tr)) return {"", "", "pipe failed", -1};
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], tr[0], tr[1]})
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        // Above every descriptor the child will own, so dup2 cannot clobber one still needed.
        int hi[4] = {fcntl(in[0], F_DUPFD_CLOEXEC, 10), fcntl(out[1], F_DUPFD_CLOEXEC, 10),
                     fcntl(err[1], F_DUPFD_CLOEXEC, 10), fcntl(tr[1], F_DUPFD_CLOEXEC, 10)};
        place(hi[0], 0);
        place(hi[1], 1);
        place(hi[2], 2);
        place(hi[3], 3);
        std::vector<char*> argv;
        std::string bin = INPUTSYNTH_BIN;
        argv.push_back(&bin[0]);
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(tr[1]);
    signal(SIGPIPE, SIG_IGN);
    outcome o{"", "", "", -1};
    size_t sent = 0;
    int wfd = in[1];
    // A blocking write of a large input would wait for the child to read it all while the child
    // waits for us to read its trace.
    fcntl(wfd, F_SETFL, fcntl(wfd, F_GETFL) | O_NONBLOCK);
    if (input.empty()) {
        close(wfd);
        wfd = -1;
    }
    std::string* sinks[3] = {&o.out, &o.err, &o.trace};
    int rfds[3] = {out[0], err[0], tr[0]};
    for (;;) {
        pollfd p[4];
        int np = 0;
        for (int i = 0; i < 3; i++)
            if (rfds[i] >= 0) p[np++] = {rfds[i], POLLIN, 0};
        if (wfd >= 0) p[np++] = {wfd, POLLOUT, 0};
        if (np == 0) break;
        if (poll(p, (nfds_t)np, -1) < 0 && errno == EINTR) continue;
        for (int k = 0; k < np; k++) {
            if (!p[k].revents) continue;
            if (p[k].fd == wfd) {
                ssize_t n = write(wfd, input.data() + sent, input.size() - sent);
                if (n > 0) sent += (size_t)n;
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n < 0 || sent == input.size()) {
                    close(wfd);
                    wfd = -1;
                }
                continue;
            }
            for (int i = 0; i < 3; i++) {
                if (p[k].fd != rfds[i]) continue;
                char buf[65536];
                ssize_t n = read(rfds[i], buf, sizeof buf);
                if (n > 0) {
                    sinks[i]->append(buf, (size_t)n);
                } else {
                    close(rfds[i]);
                    rfds[i] = -1;
                }
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}

std::string shown(const std::string& t) {
    std::string s = "\"";
    for (unsigned char c : t) {
        char buf[8];
        snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        s += buf;
    }
    return s + "\"";
}

std::string encode64(const std::string& s) {
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < s.size(); i += 3) {
        size_t n = s.size() - i < 3 ? s.size() - i : 3;
        unsigned v = (unsigned)(unsigned char)s[i] << 16;
        if (n > 1) v |= (unsigned)(unsigned char)s[i + 1] << 8;
        if (n > 2) v |= (unsigned char)s[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += n > 1 ? a[(v >> 6) & 63] : '=';
        out += n > 2 ? a[v & 63] : '=';
    }
    return out;
}

std::vector<std::string> script(const std::string& cmd) {
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr) << cmd;
    if (!p) return out;
    std::string line;
    for (int c; (c = fgetc(p)) != EOF;) {
        if (c != '\n') {
            line += (char)c;
            continue;
        }
        out.push_back(line);
        line.clear();
    }
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}
