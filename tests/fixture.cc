#include "tests/fixture.h"

#include "intake/commands.h"
#include "intake/startup.h"
#include "platform/quartz/trace.h"
#include "platform/quartz/traceline.h"
#include "synth/state.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

const int64_t clockstart = 1000000000000;

void fresh() {
    static bool started = [] {
        traceto(-1);
        startup();
        return true;
    }();
    (void)started;
    resetstate();
    // Every in-process press happens at one instant unless a test moves the clock on.
    freezeclicks(clockstart);
    failnext(0);
    watchposts(true);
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
    for (const watchentry& p : watched())
        out.push_back(p.pause ? "pause " + std::to_string(p.us)
                              : std::string(untimed(eventline(p.ev, p.tap, p.t))));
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

void quiet(const ended& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "");
    // A flood of reports would bury the rest of the failure.
    EXPECT_EQ(e.err.substr(0, 4000), "");
}
