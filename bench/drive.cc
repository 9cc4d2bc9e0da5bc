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

// Starts argv with in on its standard input and out on descriptor fd; standard output goes to
// /dev/null unless fd is 1.
pid_t spawn(char** argv, int in, int out, int fd) {
    pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid > 0) return pid;
    int null = open("/dev/null", O_WRONLY);
    if (in != 0) dup2(in, 0);
    if (fd != 1) dup2(null, 1);
    dup2(out, fd);
    for (int d = 3; d < 64; d++)
        if (d != fd) close(d);
    execvp(argv[0], argv);
    _exit(127);
}

struct linein {
    int fd;
    std::string buf;
};

// Reads up to and including the next line feed; false at the end of input.
bool readline(linein& r, std::string& line) {
    for (;;) {
        size_t lf = r.buf.find('\n');
        if (lf != std::string::npos) {
            line.assign(r.buf, 0, lf);
            r.buf.erase(0, lf + 1);
            return true;
        }
        char chunk[65536];
        ssize_t n = read(r.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        r.buf.append(chunk, (size_t)n);
    }
}

void writeall(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) die("write");
        s += w;
        n -= (size_t)w;
    }
}

double pct(std::vector<long long>& v, double p) {
    size_t i = (size_t)(p * (double)(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + (long)i, v.end());
    return (double)v[i] / 1000.0;
}

int latency(int argc, char** argv) {
    if (argc < 6) return 2;
    int n = atoi(argv[2]), fd = atoi(argv[3]), skip = atoi(argv[4]);
    int in[2], out[2];
    if (pipe(in) || pipe(out)) die("pipe");
    pid_t pid = spawn(argv + 5, in[0], out[1], fd);
    close(in[0]);
    close(out[1]);
    linein r = {out[0], ""};
    std::string line;
    // What the program writes at start (its source and trust lines) comes before any input.
    for (int i = 0; i < skip; i++)
        if (!readline(r, line)) die("start-up lines");
    std::vector<long long> us;
    int warm = n / 10;
    for (int i = 0; i < warm + n; i++) {
        char cmd[64];
        int len = snprintf(cmd, sizeof cmd, "m %d.5 %d.25\n", i % 1920, i % 1080);
        long long t = nowns();
        writeall(in[1], cmd, (size_t)len);
        if (!readline(r, line)) die("no line came back");
        long long rt = nowns() - t;
        if (i >= warm) us.push_back(rt);
    }
    close(in[1]);
    while (readline(r, line)) {
    }
    waitpid(pid, nullptr, 0);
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
    int out[2];
    if (pipe(out)) die("pipe");
    pid_t pid = spawn(argv + 3, in, out[1], 3);
    close(in);
    close(out[1]);
    linein r = {out[0], ""};
    std::string line;
    std::vector<long long> downs;
    while (readline(r, line))
        if (line.compare(0, 4, "key ") == 0 && line.find(" code=0 down=1 ") != std::string::npos)
            downs.push_back(field(line, "t"));
    waitpid(pid, nullptr, 0);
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
