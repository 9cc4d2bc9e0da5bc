#include "tests/fixture.h"

#include "intake/dispatch.h"
#include "synth/state.h"

#include "tests/child.h"

#include <cstdio>
#include <gtest/gtest.h>

void fresh() {
    static bool started = [] {
        standin_trace(-1);
        startup();
        return true;
    }();
    (void)started;
    resetstate();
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

std::string untimed(const std::string& line) {
    size_t at = line.rfind(" t=");
    return at == std::string::npos ? line : line.substr(0, at);
}

std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const standin_post& p : standin_posts())
        out.push_back(p.pause ? "pause " + std::to_string(p.us)
                              : untimed(standin_line(p.ev, p.tap, p.t)));
    return out;
}

std::vector<std::string> lines(const std::string& trace) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < trace.size()) {
        size_t nl = trace.find('\n', i);
        if (nl == std::string::npos) nl = trace.size();
        out.push_back(untimed(trace.substr(i, nl - i)));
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
    outcome o{"", "", "", -1};
    d.traced = [&](const char* s, size_t n) {
        o.trace.append(s, n);
        return true;
    };
    ended e = spawn(d);
    o.out = e.out;
    o.err = e.err;
    o.status = e.status;
    return o;
}
