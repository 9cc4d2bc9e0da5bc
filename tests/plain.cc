#include "tests/plain.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#ifdef _WIN32
// The Windows runtime's names for the same calls.
#define popen _popen
#define pclose _pclose
#endif

std::string shown(const std::string& t) {
    std::string s = "\"";
    for (unsigned char c : t) {
        char buf[8];
        snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        s += buf;
    }
    return s + "\"";
}

std::string encode64(const std::string& s) {
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < s.size(); i += 3) {
        size_t n = s.size() - i < 3 ? s.size() - i : 3;
        unsigned v = (unsigned)(unsigned char)s[i] << 16;
        if (n > 1) v |= (unsigned)(unsigned char)s[i + 1] << 8;
        if (n > 2) v |= (unsigned char)s[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += n > 1 ? a[(v >> 6) & 63] : '=';
        out += n > 2 ? a[v & 63] : '=';
    }
    return out;
}

std::string encode8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xc0 | (c >> 6));
            out += (char)(0x80 | (c & 63));
        } else if (c < 0x10000) {
            out += (char)(0xe0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 63));
            out += (char)(0x80 | (c & 63));
        } else {
            out += (char)(0xf0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 63));
            out += (char)(0x80 | ((c >> 6) & 63));
            out += (char)(0x80 | (c & 63));
        }
    }
    return out;
}

std::vector<std::string> script(const std::string& cmd) {
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr) << cmd;
    if (!p) return out;
    std::string line;
    for (int c; (c = fgetc(p)) != EOF;) {
        if (c != '\n') {
            line += (char)c;
            continue;
        }
        out.push_back(line);
        line.clear();
    }
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

uint64_t bits(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

std::string unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += (char)std::stoi(h.substr(i, 2), nullptr, 16);
    return out;
}
