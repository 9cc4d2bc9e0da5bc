/* The floor of the traced path: the least a program can do and keep the trace's promise, one
 * write a line at the moment of the call. Reads command lines from standard input, parses each
 * argument with strtod, reads the monotonic clock, and writes to descriptor 3 with one write a
 * line as long as the trace's line for the command: the trace's words with the arguments as
 * they came, coordinates zero-filled to the width that 17 significant digits mostly take, and
 * the time in microseconds. No number is formatted but the time: the cost of formatting a
 * double is what the trace writer adds above this. The benchmarks run it beside inputsynth. */
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { chunk = 65536, coordwidth = 18 };

static char in[chunk + 1];
static struct timespec t0;
/* The last move's coordinates, which press and release lines carry. */
static char xs[coordwidth] = "0", ys[coordwidth] = "0";
static size_t xlen = 1, ylen = 1;

static char* put(char* o, const char* s, size_t n) {
    memcpy(o, s, n);
    return o + n;
}

#define PUT(o, lit) put(o, lit, sizeof lit - 1)

static char* decimal(char* o, long long v) {
    char d[24];
    int n = 0;
    do {
        d[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n) *o++ = d[--n];
    return o;
}

/* The argument at p, through its length; parsed with strtod, which stops at the space or line
 * feed after it. Returns where the next one starts. */
static const char* arg(const char* p, const char* end, const char** s, size_t* n, double* v) {
    while (p < end && *p == ' ') p++;
    *s = p;
    *v = strtod(p, NULL);
    while (p < end && *p != ' ') p++;
    *n = (size_t)(p - *s);
    return p;
}

static size_t coord(char* dst, const char* s, size_t n) {
    if (n > coordwidth) n = coordwidth;
    memcpy(dst, s, n);
    if (memchr(s, '.', n)) {
        memset(dst + n, '0', coordwidth - n);
        n = coordwidth;
    }
    return n;
}

static void line(const char* s, const char* end) {
    const char* a[2] = {"", ""};
    size_t an[2] = {0, 0};
    double v[2];
    const char* p = s + 1;
    for (int i = 0; i < 2; i++) p = arg(p, end, &a[i], &an[i], &v[i]);
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    long long us = (long long)(t.tv_sec - t0.tv_sec) * 1000000 + (t.tv_nsec - t0.tv_nsec) / 1000;
    char out[256];
    char* o = out;
    switch (s[0]) {
    case 'm':
        xlen = coord(xs, a[0], an[0]);
        ylen = coord(ys, a[1], an[1]);
        /* fall through */
    case 'd':
    case 'u':
        o = PUT(o, "mouse type=5 x=");
        o = put(o, xs, xlen);
        o = PUT(o, " y=");
        o = put(o, ys, ylen);
        o = PUT(o, " button=");
        if (s[0] == 'm') {
            o = PUT(o, "0 clicks=- flags=0x0 tap=0 t=");
        } else {
            o = put(o, a[0], an[0]);
            o = PUT(o, " clicks=1 flags=0x0 tap=0 t=");
        }
        break;
    case 'w':
    case 'h':
        o = PUT(o, "scroll type=22 unit=1 wheels=1 d1=");
        o = put(o, a[0], an[0]);
        o = PUT(o, " d2=0 d3=0 flags=unset tap=0 t=");
        break;
    case 'k':
        o = PUT(o, "key type=10 code=");
        o = put(o, a[0], an[0]);
        o = PUT(o, " down=");
        o = put(o, a[1], an[1]);
        o = PUT(o, " text=- flags=0x0 tap=0 t=");
        break;
    default:
        return;
    }
    o = decimal(o, us);
    *o++ = '\n';
    if (write(3, out, (size_t)(o - out)) < 0) exit(1);
}

int main(void) {
    clock_gettime(CLOCK_MONOTONIC, &t0);
    size_t have = 0;
    ssize_t got;
    while ((got = read(0, in + have, chunk - have)) > 0) {
        have += (size_t)got;
        /* strtod stops here at the latest. */
        in[have] = '\0';
        char *s = in, *e;
        while ((e = memchr(s, '\n', have - (size_t)(s - in)))) {
            line(s, e);
            s = e + 1;
        }
        have -= (size_t)(s - in);
        memmove(in, s, have);
        if (have == chunk) return 1;
    }
    return 0;
}
