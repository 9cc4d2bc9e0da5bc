#include "text/graphemes.h"

#include "text/utf8.h"

#include <utf8proc.h>

static size_t next(const unsigned char* s, size_t n, size_t i, char32_t& cp) {
    size_t len = decode(s + i, n - i, cp);
    if (len) return len;
    cp = 0xFFFD;
    return 1;
}

size_t cluster(const char* str, size_t n, size_t i) {
    const unsigned char* s = (const unsigned char*)str;
    char32_t prev;
    size_t j = i + next(s, n, i, prev);
    // A cluster boundary leaves nothing of the break state behind (regional-indicator pairs and
    // emoji sequences both end there), so each cluster starts from a fresh state.
    utf8proc_int32_t state = 0;
    while (j < n) {
        char32_t cp;
        size_t len = next(s, n, j, cp);
        if (utf8proc_grapheme_break_stateful((utf8proc_int32_t)prev, (utf8proc_int32_t)cp, &state))
            break;
        prev = cp;
        j += len;
    }
    return j;
}
