// Delivery into a real X server (Xvfb), beside xdotool doing the same moves:
//   throughput: 100,000 moves from a file, start to exit, the last motion seen by a client;
//   latency: from writing one move to a client seeing its motion, p50 and p99.
//   reference: bench_xref (strtod and one XTest motion a line), measured the same way.
// Usage: x11_bench INPUTSYNTH XREF [moves] [latency samples] [xdotool latency samples]
#include "tests/cover.h"
#include "tests/spawn.h"
#include "tests/xvfb.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static Display* dpy;

static double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Starts argv with standard input from infd, or from a new pipe whose end is put in *pipein
// when infd is -1; its output goes to /dev/null.
static proc run(const std::vector<std::string>& argv, int infd, int* pipein = nullptr) {
    wiring w;
    w.argv = argv;
    w.in = infd >= 0 ? infd : piped;
    w.out = w.err = devnull;
    w.trace = shut;
    proc p = start(w);
    if (pipein) *pipein = p.in;
    p.in = -1;
    return p;
}

// Waits for the motion to (x, y), or at most ms milliseconds; true if it came.
static bool await(int x, int y, int ms, long* motions = nullptr) {
    double end = now() + ms / 1000.0;
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type != MotionNotify) continue;
            if (motions) ++*motions;
            if (e.xmotion.x_root == x && e.xmotion.y_root == y) return true;
        }
        int left = (int)((end - now()) * 1000);
        if (left <= 0) return false;
        pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, left);
    }
}

static int px(long i) {
    return (int)(i % 1000) + 5;
}
static int py(long i) {
    return (int)((i / 1000) % 700) + 5 + (int)(i % 7);
}

// Seconds from start until the program has exited and the last move has been seen.
static double throughput(const std::vector<std::string>& argv, const std::string& file, long n) {
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 1, 1);
    await(1, 1, 1000);
    int fd = open(file.c_str(), O_RDONLY);
    double t0 = now();
    proc p = run(argv, fd);
    close(fd);
    long seen = 0;
    bool last = await(px(n - 1), py(n - 1), 600000, &seen);
    reap(p);
    double t = now() - t0;
    if (!last) fprintf(stderr, "%s: last move never arrived\n", argv[0].c_str());
    return t;
}

static double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[(size_t)(p * (double)(v.size() - 1))];
}

static std::vector<double> ours(const std::string& bin, long n) {
    int in;
    proc p = run({bin}, -1, &in);
    std::vector<double> lat;
    for (long i = 0; i < n; i++) {
        char line[64];
        int len = snprintf(line, sizeof line, "m %d %d\n", px(i * 37), py(i * 37));
        double t0 = now();
        if (write(in, line, (size_t)len) != len) break;
        if (await(px(i * 37), py(i * 37), 5000)) lat.push_back(now() - t0);
    }
    close(in);
    reap(p);
    return lat;
}

// The floor under any latency here: a request and its reply between this client and the server.
static std::vector<double> roundtrips(long n) {
    std::vector<double> lat;
    for (long i = 0; i < n; i++) {
        double t0 = now();
        XSync(dpy, False);
        lat.push_back(now() - t0);
    }
    return lat;
}

static std::vector<double> theirs(long n) {
    std::vector<double> lat;
    int null = open("/dev/null", O_RDONLY);
    for (long i = 0; i < n; i++) {
        int x = px(i * 37), y = py(i * 37);
        double t0 = now();
        proc p = run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, null);
        if (await(x, y, 5000)) lat.push_back(now() - t0);
        reap(p);
    }
    close(null);
    return lat;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string bin = argv[1], ref = argv[2];
    long moves = argc > 3 ? atol(argv[3]) : 100000;
    long samples = argc > 4 ? atol(argv[4]) : 5000;
    long xsamples = argc > 5 ? atol(argv[5]) : 500;
    signal(SIGPIPE, SIG_IGN);
    xserver server = startx();
    if (server.display < 0) return 1;
    use(server);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    cover(dpy, PointerMotionMask);

    std::string dir = P_tmpdir;
    std::string mine = dir + "/x11_bench_moves", xdo = dir + "/x11_bench_xdotool";
    FILE* a = fopen(mine.c_str(), "w");
    FILE* b = fopen(xdo.c_str(), "w");
    for (long i = 0; i < moves; i++) {
        fprintf(a, "m %d %d\n", px(i), py(i));
        fprintf(b, "mousemove %d %d\n", px(i), py(i));
    }
    fclose(a);
    fclose(b);

    std::vector<double> t1, t2, t3;
    for (int r = 0; r < 3; r++) {
        t1.push_back(throughput({bin}, mine, moves));
        t3.push_back(throughput({ref}, mine, moves));
        t2.push_back(throughput({"xdotool", xdo}, xdo, moves));
    }
    double r1 = (double)moves / pct(t1, 0.5), r2 = (double)moves / pct(t2, 0.5);
    double r3 = (double)moves / pct(t3, 0.5);
    std::vector<double> l1 = ours(bin, samples), l2 = theirs(xsamples), l0 = roundtrips(samples);
    std::vector<double> l3 = ours(ref, samples);
    unlink(mine.c_str());
    unlink(xdo.c_str());
    XCloseDisplay(dpy);
    stopx(server);
    if (l1.empty() || l2.empty() || l3.empty()) return 1;

    printf("| X11 delivery into Xvfb | inputsynth | xdotool | ratio |\n|---|---|---|---|\n");
    printf("| %ld moves, commands/s (median of 3) | %.0f | %.0f (script file) | %.1fx |\n", moves,
           r1, r2, r1 / r2);
    printf("| line-to-motion latency p50 (%zu vs %zu moves) | %.1f us | %.0f us (one process a "
           "move) | 1/%.0f |\n",
           l1.size(), l2.size(), pct(l1, 0.5) * 1e6, pct(l2, 0.5) * 1e6,
           pct(l2, 0.5) / pct(l1, 0.5));
    printf("| line-to-motion latency p99 | %.1f us | %.0f us | 1/%.0f |\n", pct(l1, 0.99) * 1e6,
           pct(l2, 0.99) * 1e6, pct(l2, 0.99) / pct(l1, 0.99));
    printf("| reference client (strtod, one XTest motion, flush): commands/s | %.0f | | "
           "%.2fx of it (target >= 0.8x) |\n",
           r3, r1 / r3);
    printf("| reference client: latency p50, p99 | %.1f us, %.1f us | | %.2fx, %.2fx of it "
           "(target p50 <= 1.2x) |\n",
           pct(l3, 0.5) * 1e6, pct(l3, 0.99) * 1e6, pct(l1, 0.5) / pct(l3, 0.5),
           pct(l1, 0.99) / pct(l3, 0.99));
    printf("| floor: one X round trip (XSync) p50, p99 | %.1f us, %.1f us | | |\n",
           pct(l0, 0.5) * 1e6, pct(l0, 0.99) * 1e6);
    return 0;
}
