// Drives a whole process through pipes and times what comes back.
//
//   bench_drive latency N FD SKIP PROG [ARGS...]
//     Starts PROG with a pipe on its standard input and another on descriptor FD (3 for the
//     trace, 1 for cat), reads SKIP lines that PROG writes at start, then N times writes one
//     move command and waits for the line it causes. Prints the round trips' p50, p99 and max
//     in microseconds. A warm-up of N/10 round trips goes first and is not counted.
//
//   bench_drive pace FILE PROG [ARGS...]
//     Runs PROG on FILE as its standard input with the trace on a pipe, and reads the trace's
//     own time fields: prints the characters typed (key-downs of key 0), the characters per
//     second between the first and the last, and the shortest gap between two of them.
#include "tests/spawn.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long nowns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] void die(const char* what) {
    perror(what);
    exit(2);
}

// Starts argv with input on its standard input (a pipe of ours when it is piped) and a pipe of
// ours on descriptor fd, 3 for the trace or 1 for standard output; standard output goes to
// /dev/null unless fd is 1.
proc begin(char** argv, int input, int fd) {
    wiring w;
    w.argv.clear();
    for (char** a = argv; *a; a++) w.argv.push_back(*a);
    w.in = input;
    w.out = fd == 1 ? piped : devnull;
    w.err = kept;
    w.trace = fd == 3 ? piped : shut;
    proc p = start(w);
    if (p.pid < 0) die("start");
    return p;
}

// The end of p that carries fd's lines.
inlines reading(proc& p, int fd) {
    inlines r{fd == 1 ? p.out : p.trace, ""};
    (fd == 1 ? p.out : p.trace) = -1;
    return r;
}

double pct(std::vector<long long>& v, double p) {
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + (long)i, v.end());
    return (double)v[i] / 1000.0;
}

int latency(int argc, char** argv) {
    if (argc < 6) return 2;
    int n = atoi(argv[2]), fd = atoi(argv[3]), skip = atoi(argv[4]);
    proc p = begin(argv + 5, piped, fd);
    inlines r = reading(p, fd);
    std::string line;
    // What the program writes at start (its source and trust lines) comes before any input.
    for (int i = 0; i < skip; i++)
        if (!takeline(r, line)) die("start-up lines");
    std::vector<long long> us;
    int warm = n / 10;
    for (int i = 0; i < warm + n; i++) {
        char cmd[64];
        int len = snprintf(cmd, sizeof cmd, "m %d.5 %d.25\n", i % 1920, i % 1080);
        long long t = nowns();
        if (!writeall(p.in, std::string(cmd, (size_t)len))) die("write");
        if (!takeline(r, line)) die("no line came back");
        long long rt = nowns() - t;
        if (i >= warm) us.push_back(rt);
    }
    close(p.in);
    p.in = -1;
    rest(r);
    reap(p);
    double mx = (double)*std::max_element(us.begin(), us.end()) / 1000.0;
    double p50 = pct(us, 0.50), p99 = pct(us, 0.99);
    printf("p50=%.2f p99=%.2f max=%.2f\n", p50, p99, mx);
    return 0;
}

// The value of field name= in a trace line, or -1.
long long field(const std::string& line, const char* name) {
    size_t at = line.find(std::string(" ") + name + "=");
    if (at == std::string::npos) return -1;
    return atoll(line.c_str() + at + strlen(name) + 2);
}

int pace(int argc, char** argv) {
    if (argc < 4) return 2;
    int in = open(argv[2], O_RDONLY);
    if (in < 0) die(argv[2]);
    proc p = begin(argv + 3, in, 3);
    close(in);
    inlines r = reading(p, 3);
    std::string line;
    std::vector<long long> downs;
    while (takeline(r, line))
        if (line.compare(0, 4, "key ") == 0 && line.find(" code=0 down=1 ") != std::string::npos)
            downs.push_back(field(line, "t"));
    close(r.fd);
    reap(p);
    if (downs.size() < 2) die("too few characters typed");
    std::vector<long long> gaps;
    for (size_t i = 1; i < downs.size(); i++) gaps.push_back(downs[i] - downs[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    double span = (double)(downs.back() - downs.front()) / 1e6;
    printf("chars=%zu rate=%.3f mingap=%lld mediangap=%lld p90gap=%lld maxgap=%lld\n", downs.size(),
           (double)(downs.size() - 1) / span, gaps.front(), gaps[gaps.size() / 2],
           gaps[gaps.size() * 9 / 10], gaps.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "latency") == 0) return latency(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "pace") == 0) return pace(argc, argv);
    fprintf(stderr, "usage: bench_drive latency N FD SKIP PROG... | pace FILE PROG...\n");
    return 2;
}
