// How long the typing pause really lasts, next to a bare nanosleep of the same length made
// before the pause has tuned anything.
//
//   bench_pause N
//     Prints two lines, "bare ..." and "nap ...", each with the min, median, p90 and max in
//     microseconds of N sleeps of 4000 microseconds and the characters per second they would
//     pace typing at.
#include "platform/nap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

long long nowns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void report(const char* name, std::vector<long long>& ns) {
    double sum = 0;
    for (long long v : ns) sum += (double)v;
    std::sort(ns.begin(), ns.end());
    printf("%s min=%.3f median=%.3f p90=%.3f max=%.3f rate=%.3f\n", name, (double)ns.front() / 1e3,
           (double)ns[ns.size() / 2] / 1e3, (double)ns[ns.size() * 9 / 10] / 1e3,
           (double)ns.back() / 1e3, 1e9 * (double)ns.size() / sum);
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 500;
    if (n < 1) return 2;
    std::vector<long long> bare, nap4000;
    for (int i = 0; i < n; i++) {
        timespec ts = {0, 4000000};
        long long t = nowns();
        nanosleep(&ts, nullptr);
        bare.push_back(nowns() - t);
    }
    for (int i = 0; i < n; i++) {
        long long t = nowns();
        nap(4000);
        nap4000.push_back(nowns() - t);
    }
    report("bare", bare);
    report("nap", nap4000);
    return 0;
}
