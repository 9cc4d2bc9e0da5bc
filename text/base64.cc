#include "text/base64.h"

#include <cstdint>

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Alphabet value of each byte, or -1.
static const int8_t* table() {
    static int8_t t[256];
    static bool made = [] {
        for (int i = 0; i < 256; i++) t[i] = -1;
        for (int i = 0; i < 64; i++) t[(unsigned char)alphabet[i]] = (int8_t)i;
        return true;
    }();
    (void)made;
    return t;
}

bool unbase64(std::string_view s, std::string& out) {
    const int8_t* t = table();
    size_t n = s.size();
    if (n % 4) return false;
    // Only a run of "=" that ends the text is padding; any other "=" fails as a data character.
    size_t pad = 0;
    if (n && s[n - 1] == '=') pad = (s[n - 2] == '=') ? 2 : 1;
    out.clear();
    out.reserve(n / 4 * 3);
    for (size_t i = 0; i < n; i += 4) {
        uint32_t v = 0;
        size_t data = (i + 4 == n) ? 4 - pad : 4;
        for (size_t j = 0; j < 4; j++) {
            int8_t c = j < data ? t[(unsigned char)s[i + j]] : 0;
            if (c < 0) return false;
            v = (v << 6) | (uint32_t)c;
        }
        out += (char)(v >> 16);
        if (data > 2) out += (char)(v >> 8);
        if (data > 3) out += (char)v;
    }
    return true;
}

std::string tobase64(std::string_view s) {
    std::string out;
    out.reserve((s.size() + 2) / 3 * 4);
    for (size_t i = 0; i < s.size(); i += 3) {
        uint32_t v = (uint32_t)(unsigned char)s[i] << 16;
        if (i + 1 < s.size()) v |= (uint32_t)(unsigned char)s[i + 1] << 8;
        if (i + 2 < s.size()) v |= (unsigned char)s[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < s.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < s.size() ? alphabet[v & 63] : '=';
    }
    return out;
}
