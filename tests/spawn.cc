#include "tests/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Our end and the child's end of one descriptor, per the wiring's value for it.
struct plan {
    int want;
    int ours = -1, theirs = -1;
};

bool prepare(plan& p, bool input) {
    if (p.want != piped) return true;
    int fd[2];
    // pipe and fcntl rather than pipe2, which macOS lacks.
    if (pipe(fd)) return false;
    fcntl(fd[0], F_SETFD, FD_CLOEXEC);
    fcntl(fd[1], F_SETFD, FD_CLOEXEC);
    p.ours = input ? fd[1] : fd[0];
    p.theirs = input ? fd[0] : fd[1];
    return true;
}

// In the child: the descriptor that target should become, placed high above 0..3 so that
// putting one in place cannot clobber another still to be placed; -1 to close target. Standard
// error as standard output is left to the caller, once output is placed.
int source(const plan& p, int target) {
    if (p.want == piped) return fcntl(p.theirs, F_DUPFD_CLOEXEC, 10);
    if (p.want == shut) return -1;
    if (p.want == devnull)
        return open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (p.want == asout) return -1;
    if (p.want == kept) return fcntl(target, F_DUPFD_CLOEXEC, 10);
    return fcntl(p.want, F_DUPFD_CLOEXEC, 10);
}

// What the child is started with, made before the fork.
struct launchable {
    std::string path;
    std::vector<std::string> argv, env;
    std::vector<char*> args, envp;
};

void makelaunchable(const wiring& w, launchable& l) {
    l.argv = w.argv;
    l.path = l.argv[0].find('/') == std::string::npos ? onpath(l.argv[0]) : l.argv[0];
    std::string asan = w.asan;
    if (w.noquarantine)
        asan += std::string(asan.empty() ? "" : ":") +
                "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    const char* old = getenv("ASAN_OPTIONS");
    std::vector<std::string> mine = w.env;
    if (!asan.empty())
        mine.push_back("ASAN_OPTIONS=" + std::string(old ? old : "") + (old ? ":" : "") + asan);
    auto replaced = [&](const char* e) {
        for (const std::string& m : mine)
            if (strncmp(e, m.c_str(), m.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; e++)
        if (!replaced(*e)) l.env.push_back(*e);
    l.env.insert(l.env.end(), mine.begin(), mine.end());
    for (std::string& a : l.argv) l.args.push_back(&a[0]);
    l.args.push_back(nullptr);
    for (std::string& e : l.env) l.envp.push_back(&e[0]);
    l.envp.push_back(nullptr);
}

// Async-signal-safe calls alone: another thread may have held the allocator's lock at the fork.
[[noreturn]] void become(const wiring& w, plan (&ps)[4], launchable& l) {
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int hi[4];
    for (int target = 0; target < 4; target++) hi[target] = source(ps[target], target);
    if (ps[2].want == asout) hi[2] = hi[1] >= 0 ? fcntl(hi[1], F_DUPFD_CLOEXEC, 10) : -1;
    for (int target = 0; target < 4; target++) {
        if (hi[target] < 0)
            close(target);
        else
            dup2(hi[target], target);
    }
    if (w.aslimit) {
        rlimit r = {(rlim_t)w.aslimit, (rlim_t)w.aslimit};
        setrlimit(RLIMIT_AS, &r);
    }
    if (w.fsizelimit) {
        // Past the limit a write fails rather than the signal ending the child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r = {(rlim_t)w.fsizelimit, (rlim_t)w.fsizelimit};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    if (!l.path.empty()) execve(l.path.c_str(), l.args.data(), l.envp.data());
    _exit(127);
}

} // namespace

proc start(const wiring& w) {
    plan ps[4] = {{w.in}, {w.out}, {w.err}, {w.trace}};
    proc p;
    bool ok = !w.argv.empty();
    for (int i = 0; i < 4 && ok; i++) ok = prepare(ps[i], i == 0);
    if (ok && w.nonblocking && ps[0].theirs >= 0) fcntl(ps[0].theirs, F_SETFL, O_NONBLOCK);
    launchable l;
    if (ok) makelaunchable(w, l);
    if (ok) p.pid = fork();
    if (ok && p.pid == 0) become(w, ps, l);
    for (plan& x : ps)
        if (x.theirs >= 0) close(x.theirs);
    if (!ok || p.pid < 0) {
        for (plan& x : ps)
            if (x.ours >= 0) close(x.ours);
        p.pid = -1;
        return p;
    }
    p.in = ps[0].ours;
    p.out = ps[1].ours;
    p.err = ps[2].ours;
    p.trace = ps[3].ours;
    return p;
}

int reap(proc& p) {
    for (int* fd : {&p.in, &p.out, &p.err, &p.trace}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (p.pid <= 0) return -1;
    int st = 0;
    while (waitpid(p.pid, &st, 0) < 0 && errno == EINTR) {
    }
    p.pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

namespace {

// The streaming loop's input side: what is waiting to be written, and whether more will come.
struct feeder {
    std::string pending;
    size_t sent = 0;
    bool complete = false;
};

// Refills the input once all of it is written, and closes it once the child has handled it.
void refill(drive& d, proc& p, feeder& f) {
    if (p.in < 0 || f.sent < f.pending.size()) return;
    f.pending.clear();
    f.sent = 0;
    if (!f.complete) f.complete = !d.more(f.pending);
    if (f.complete && f.pending.empty() && d.handled()) {
        d.held(p.pid);
        close(p.in);
        p.in = -1;
    }
}

void push(proc& p, feeder& f, ended& e) {
    ssize_t n = write(p.in, f.pending.data() + f.sent, f.pending.size() - f.sent);
    if (n > 0) f.sent += (size_t)n;
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        e.err += "[input refused: " + std::string(strerror(errno)) + "]";
        close(p.in);
        p.in = -1;
    }
}

void pull(drive& d, int& fd, std::string* into) {
    char buf[1 << 16];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;
    bool keep = n > 0;
    if (keep && into) into->append(buf, (size_t)n);
    if (keep && !into) keep = d.traced(buf, (size_t)n);
    if (!keep) {
        close(fd);
        fd = -1;
    }
}

} // namespace

ended spawn(drive& d) {
    wiring w = d;
    for (const std::string& a : d.args) w.argv.push_back(a);
    ended e;
    proc p = start(w);
    if (p.pid < 0) {
        e.err = "[could not start]";
        return e;
    }
    signal(SIGPIPE, SIG_IGN);
    // Our writes must never block: the child may be waiting for us to read its trace.
    if (p.in >= 0) fcntl(p.in, F_SETFL, O_NONBLOCK);
    feeder f;
    for (;;) {
        refill(d, p, f);
        pollfd fds[4];
        int n = 0;
        for (int fd : {p.out, p.err, p.trace})
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        bool writing = p.in >= 0 && f.sent < f.pending.size();
        if (writing) fds[n++] = {p.in, POLLOUT, 0};
        if (n == 0 && p.in < 0) break;
        // Waiting for the child to catch up with input already written: look again soon.
        int wait = p.in >= 0 && !writing ? 10 : -1;
        if (poll(fds, (nfds_t)n, wait) < 0) continue;
        for (int k = 0; k < n; k++) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == p.in)
                push(p, f, e);
            else if (fds[k].fd == p.out)
                pull(d, p.out, &e.out);
            else if (fds[k].fd == p.err)
                pull(d, p.err, &e.err);
            else if (fds[k].fd == p.trace)
                pull(d, p.trace, nullptr);
        }
    }
    e.status = reap(p);
    return e;
}

bool takeline(inlines& r, std::string& line, int ms) {
    for (;;) {
        size_t nl = r.buf.find('\n');
        if (nl != std::string::npos) {
            line.assign(r.buf, 0, nl);
            r.buf.erase(0, nl + 1);
            return true;
        }
        if (r.fd < 0) return false;
        pollfd p = {r.fd, POLLIN, 0};
        int ready = poll(&p, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[65536];
        ssize_t n = read(r.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        r.buf.append(chunk, (size_t)n);
    }
}

std::string rest(inlines& r) {
    std::string all;
    all.swap(r.buf);
    if (r.fd < 0) return all;
    char chunk[65536];
    for (ssize_t n; (n = read(r.fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        all.append(chunk, (size_t)n);
    }
    close(r.fd);
    r.fd = -1;
    return all;
}

bool writeall(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

std::string_view untimed(std::string_view line) {
    size_t at = line.rfind(" t=");
    return at == std::string_view::npos ? line : line.substr(0, at);
}

std::string onpath(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

long peakkb(pid_t pid) {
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

helper runhelper(const std::vector<std::string>& argv, int err) {
    wiring w;
    w.argv = argv;
    w.err = err;
    w.trace = shut;
    helper h;
    h.p = start(w);
    h.out.fd = h.p.out;
    h.p.out = -1;
    return h;
}

std::string heard(helper& h) {
    std::string l;
    return takeline(h.out, l, 10000) ? l : "";
}

bool say(helper& h, const std::string& text) {
    return h.p.in >= 0 && writeall(h.p.in, text);
}

int endhelper(helper& h, std::string* left) {
    if (h.p.in >= 0) close(h.p.in);
    h.p.in = -1;
    std::string all = rest(h.out);
    if (left) *left = all;
    return reap(h.p);
}

void stophelper(helper& h) {
    if (h.out.fd >= 0) close(h.out.fd);
    h.out = inlines();
    if (h.p.in >= 0) close(h.p.in);
    h.p.in = -1;
    if (h.p.pid <= 0) {
        reap(h.p);
        return;
    }
    kill(h.p.pid, SIGTERM);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; i++) {
        gone = waitpid(h.p.pid, nullptr, WNOHANG) != 0;
        if (!gone) usleep(10000);
    }
    if (!gone) {
        kill(h.p.pid, SIGKILL);
        waitpid(h.p.pid, nullptr, 0);
    }
    h.p.pid = -1;
    reap(h.p);
}
