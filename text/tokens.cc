#include "text/tokens.h"

#include "text/graphemes.h"

// Among ASCII characters every space is a character by itself: the classes that join onto a
// space (Extend, ZWJ, SpacingMark after it, Prepend before it) have no ASCII members. So while
// the bytes stay ASCII, spaces split on their own. Returns false at the first byte that is not
// ASCII, also the one right after the space that ends the last token wanted, since a combining
// mark there would pull that space into the token; the line is then walked in full.
static bool plain(const char* s, size_t n, toks& out, size_t max) {
    const char *p = s, *end = s + n;
    for (size_t got = 0; got < max; got++) {
        while (p < end && *p == ' ') p++;
        if (p == end) return true;
        const char* start = p;
        // Every byte's high bit, gathered: one test a token rather than one a byte.
        unsigned char high = 0;
        for (; p < end && *p != ' '; p++) high |= (unsigned char)*p;
        if (high >= 0x80 || (end - p > 1 && (unsigned char)p[1] >= 0x80)) return false;
        out.emplace_back(start, (size_t)(p - start));
    }
    return true;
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
    if (plain(s, n, out, max)) return;
    out.clear();
    walk(s, n, out, max);
}
