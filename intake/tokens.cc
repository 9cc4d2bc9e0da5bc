#include "tokens.h"

#include "graphemes.h"

#include <cstring>

// In ASCII text every space is a character by itself: the classes that join onto a space
// (Extend, ZWJ, SpacingMark after it, Prepend before it) have no ASCII members.
static bool ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; i++)
        if ((unsigned char)s[i] >= 0x80) return false;
    return true;
}

static void plain(const char* s, size_t n, toks& out, size_t max) {
    size_t i = 0;
    while (out.size() < max) {
        while (i < n && s[i] == ' ') i++;
        if (i == n) return;
        const void* sp = memchr(s + i, ' ', n - i);
        size_t end = sp ? (size_t)((const char*)sp - s) : n;
        out.emplace_back(s + i, end - i);
        i = end;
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
