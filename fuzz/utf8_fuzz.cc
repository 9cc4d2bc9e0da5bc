// The UTF-8 checks and the UTF-16 conversion on any bytes, against a decoder written from the
// definition: the lead byte gives the length, the code point must need exactly that length and
// be a scalar value.
#include "text/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

static void expect(bool ok, const char* what, size_t at) {
    if (ok) return;
    fprintf(stderr, "utf8: %s (at byte %zu)\n", what, at);
    abort();
}

// The length of the well-formed sequence at s[0], or 0.
static size_t reference(const unsigned char* s, size_t n, uint32_t& cp) {
    size_t len = s[0] < 0x80       ? 1
                 : s[0] >> 5 == 6  ? 2
                 : s[0] >> 4 == 14 ? 3
                 : s[0] >> 3 == 30 ? 4
                                   : 0;
    if (!len || len > n) return 0;
    cp = len == 1 ? s[0] : s[0] & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

static void append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | cp >> 6);
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | cp >> 12);
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | cp >> 18);
        out += (char)(0x80 | (cp >> 12 & 0x3F));
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool well = true;
    for (size_t i = 0; i < size; i++) {
        uint32_t want = 0;
        char32_t got = 0;
        size_t a = reference(data + i, size - i, want);
        size_t b = decode(data + i, size - i, got);
        expect(a == b, "sequence length", i);
        if (a) expect(got == want, "code point", i);
        // Walking on from a well-formed sequence, as the checks do.
        if (well && !a) well = false;
        if (well) i += a - 1;
    }
    std::string_view s((const char*)data, size);
    expect(utf8ok(s) == well, "well-formed or not", 0);
    if (!well) return 0;
    std::vector<uint16_t> units;
    utf16(s, units);
    std::string back;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            expect(i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF,
                   "unpaired high surrogate", i);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else {
            expect(cp < 0xDC00 || cp > 0xDFFF, "unpaired low surrogate", i);
        }
        append(back, cp);
    }
    expect(back == s, "UTF-16 does not hold the text", 0);
    return 0;
}
