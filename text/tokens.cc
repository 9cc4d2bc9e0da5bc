#include "text/tokens.h"

#include "text/graphemes.h"

#include <cstdint>
#include <cstring>

// True when every byte is ASCII, tested eight at a time.
static bool ascii(const char* s, size_t n) {
    uint64_t high = 0, w;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        memcpy(&w, s + i, 8);
        high |= w;
    }
    for (; i < n; i++) high |= (unsigned char)s[i];
    return !(high & 0x8080808080808080);
}

// Among ASCII characters every space is a character by itself: the classes that join onto a
// space (Extend, ZWJ, SpacingMark after it, Prepend before it) have no ASCII members. So in an
// ASCII line, spaces split on their own.
static void plain(const char* s, size_t n, toks& out, size_t max) {
    const char *p = s, *end = s + n;
    for (size_t got = 0; got < max; got++) {
        while (p < end && *p == ' ') p++;
        if (p == end) return;
        const char* start = p;
        while (p < end && *p != ' ') p++;
        out.emplace_back(start, (size_t)(p - start));
    }
}

static void walk(const char* s, size_t n, toks& out, size_t max) {
    size_t start = 0;
    for (size_t i = 0; i < n && out.size() < max;) {
        size_t end = cluster(s, n, i);
        if (end == i + 1 && s[i] == ' ') {
            if (i > start) out.emplace_back(s + start, i - start);
            start = end;
        }
        i = end;
    }
    if (start < n && out.size() < max) out.emplace_back(s + start, n - start);
}

void tokenize(const char* s, size_t n, toks& out, size_t max) {
    out.clear();
    if (ascii(s, n))
        plain(s, n, out, max);
    else
        walk(s, n, out, max);
}
