// The floor of typing with no display: for each of N characters, a key-down and a key-up line
// in the trace's format, each written with one write and stamped on the monotonic clock, then
// the program's own pause. Everything inputsynth does beyond this (reading, Base64, graphemes,
// events in the model) is what its typing pace is measured against.
//
//   bench_typeref N 3>TRACE
#include "platform/clock.h"
#include "platform/nap.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    long n = argc > 1 ? atol(argv[1]) : 2000;
    int64_t t0 = nsnow();
    for (long i = 0; i < n; i++) {
        for (int down = 1; down >= 0; down--) {
            char line[128];
            long long t = (long long)((nsnow() - t0) / 1000);
            int len = snprintf(line, sizeof line,
                               "key type=%d code=0 down=%d text=0068 flags=unset tap=0 t=%lld\n",
                               down ? 10 : 11, down, t);
            if (write(3, line, (size_t)len) != len) return 1;
        }
        nap(4000);
    }
    return 0;
}
