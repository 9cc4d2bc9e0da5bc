#include "synth/utf8.h"

size_t decode(const unsigned char* s, size_t n, char32_t& cp) {
    unsigned char b = s[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    // The range of the second byte is where overlong forms, surrogates and code points past
    // U+10FFFF are ruled out; later continuation bytes are always 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; i++) {
        unsigned char c = s[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

bool utf8ok(std::string_view s) {
    const unsigned char* p = (const unsigned char*)s.data();
    size_t n = s.size();
    char32_t cp;
    for (size_t i = 0; i < n;) {
        size_t len = decode(p + i, n - i, cp);
        if (!len) return false;
        i += len;
    }
    return true;
}

void utf16(std::string_view s, std::vector<uint16_t>& out) {
    const unsigned char* p = (const unsigned char*)s.data();
    size_t n = s.size();
    char32_t cp;
    for (size_t i = 0; i < n;) {
        size_t len = decode(p + i, n - i, cp);
        if (!len) return;
        i += len;
        if (cp < 0x10000) {
            out.push_back((uint16_t)cp);
        } else {
            cp -= 0x10000;
            out.push_back((uint16_t)(0xD800 + (cp >> 10)));
            out.push_back((uint16_t)(0xDC00 + (cp & 0x3FF)));
        }
    }
}
