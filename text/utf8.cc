#include "text/utf8.h"

#include <utf8proc.h>

size_t decode(const unsigned char* s, size_t n, char32_t& cp) {
    utf8proc_int32_t c;
    utf8proc_ssize_t len = utf8proc_iterate(s, (utf8proc_ssize_t)n, &c);
    if (len <= 0) return 0;
    cp = (char32_t)c;
    return (size_t)len;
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

void pututf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xc0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += (char)(0xe0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    } else {
        out += (char)(0xf0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3f));
        out += (char)(0x80 | ((c >> 6) & 0x3f));
        out += (char)(0x80 | (c & 0x3f));
    }
}
