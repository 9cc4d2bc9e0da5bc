#include "tests/fixture.h"

#include "intake/dispatch.h"
#include "synth/state.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

const int64_t clockstart = 1000000000000;

void fresh() {
    static bool started = [] {
        standin_trace(-1);
        startup();
        return true;
    }();
    (void)started;
    resetstate();
    // Every in-process press happens at one instant unless a test moves the clock on.
    standin_clock(clockstart);
    standin_fail(0);
    standin_record(true);
}

void feed(const std::string& text) {
    size_t i = 0;
    while (i <= text.size()) {
        size_t nl = text.find('\n', i);
        if (nl == std::string::npos) nl = text.size();
        handle(text.data() + i, nl - i);
        i = nl + 1;
    }
}

std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const standin_post& p : standin_posts())
        out.push_back(p.pause ? "pause " + std::to_string(p.us)
                              : std::string(untimed(standin_line(p.ev, p.tap, p.t))));
    return out;
}

std::vector<std::string> lines(const std::string& trace) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < trace.size()) {
        size_t nl = trace.find('\n', i);
        if (nl == std::string::npos) nl = trace.size();
        out.emplace_back(untimed(std::string_view(trace).substr(i, nl - i)));
        i = nl + 1;
    }
    return out;
}

outcome launch(const std::string& input, const std::vector<std::string>& args) {
    drive d;
    d.args = args;
    d.more = [&](std::string& piece) {
        piece = input;
        return false;
    };
    outcome o;
    d.traced = [&](const char* s, size_t n) {
        o.trace.append(s, n);
        return true;
    };
    static_cast<ended&>(o) = spawn(d);
    return o;
}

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

void quiet(const ended& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "");
    // A flood of reports would bury the rest of the failure.
    EXPECT_EQ(e.err.substr(0, 4000), "");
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
