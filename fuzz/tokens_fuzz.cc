// The tokenizer and the grapheme walk under it on any line.
#include "text/graphemes.h"
#include "text/tokens.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utf8proc.h>

static void expect(bool ok, const char* what, size_t at) {
    if (ok) return;
    fprintf(stderr, "tokens: %s (at %zu)\n", what, at);
    abort();
}

static bool ascii(unsigned char c) {
    return c < 0x80;
}

// A space inside a token must belong to a larger character, whose other part is not ASCII.
static void joined(const char* s, size_t n, size_t i) {
    bool before = i > 0 && !ascii((unsigned char)s[i - 1]);
    bool after = i + 1 < n && !ascii((unsigned char)s[i + 1]);
    expect(before || after, "a lone space inside a token", i);
}

// The tokens lie in order inside the line, non-empty, with nothing but spaces between them.
static void layout(const char* s, size_t n, const toks& t) {
    size_t at = 0;
    for (std::string_view tok : t) {
        expect(!tok.empty(), "empty token", at);
        expect(tok.data() >= s + at && tok.data() + tok.size() <= s + n, "token outside", at);
        size_t start = (size_t)(tok.data() - s);
        for (size_t i = at; i < start; i++) expect(s[i] == ' ', "a byte lost between tokens", i);
        for (size_t i = start; i < start + tok.size(); i++)
            if (s[i] == ' ') joined(s, n, i);
        expect(tok.front() != ' ' || (start + 1 < n && !ascii((unsigned char)s[start + 1])),
               "a token starts with a lone space", start);
        at = start + tok.size();
    }
    for (size_t i = at; i < n; i++) expect(s[i] == ' ', "a byte lost after the last token", i);
}

// One character of s at i: its code point (U+FFFD for a byte that starts no well-formed
// sequence, which then stands alone) and its length.
static size_t next(const unsigned char* s, size_t n, size_t i, utf8proc_int32_t& cp) {
    utf8proc_ssize_t len = utf8proc_iterate(s + i, (utf8proc_ssize_t)(n - i), &cp);
    if (len > 0) return (size_t)len;
    cp = 0xFFFD;
    return 1;
}

// The split worked out in one pass over the whole line, the break state carried from each
// character to the next: the runs between clusters that are a lone space.
static toks reference(const char* str, size_t n) {
    const unsigned char* s = (const unsigned char*)str;
    toks out;
    size_t start = 0, cstart = 0;
    utf8proc_int32_t state = 0, prev = 0;
    auto close = [&](size_t cend) {
        if (cend == cstart + 1 && s[cstart] == ' ') {
            if (cstart > start) out.emplace_back(str + start, cstart - start);
            start = cend;
        }
    };
    for (size_t i = 0; i < n;) {
        utf8proc_int32_t cp;
        size_t len = next(s, n, i, cp);
        if (i > 0 && utf8proc_grapheme_break_stateful(prev, cp, &state)) {
            close(i);
            cstart = i;
        }
        prev = cp;
        i += len;
    }
    if (n) close(n);
    if (start < n) out.emplace_back(str + start, n - start);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* s = (const char*)data;
    toks all;
    tokenize(s, size, all);
    layout(s, size, all);
    expect(all == reference(s, size), "split differs from the one-pass reference", 0);

    bool plain = true;
    for (size_t i = 0; i < size; i++) plain = plain && ascii(data[i]);
    if (plain) {
        toks split;
        for (size_t i = 0; i < size;) {
            size_t j = i;
            while (j < size && s[j] != ' ') j++;
            if (j > i) split.emplace_back(s + i, j - i);
            i = j + 1;
        }
        expect(split == all, "ASCII line not split at its spaces", 0);
    }

    // A limited split is the start of the full one, whatever follows the last token taken.
    for (size_t max = 1; max <= 4; max++) {
        toks some;
        tokenize(s, size, some, max);
        size_t want = all.size() < max ? all.size() : max;
        expect(some.size() == want, "limited split has the wrong count", max);
        for (size_t i = 0; i < want; i++)
            expect(some[i].data() == all[i].data() && some[i].size() == all[i].size(),
                   "limited split differs", i);
    }

    for (size_t i = 0; i < size;) {
        size_t end = cluster(s, size, i);
        expect(end > i && end <= size, "cluster does not advance within the line", i);
        i = end;
    }
    return 0;
}
