// Micro-benchmarks of the pieces a line goes through, each next to a baseline that does the
// least comparable work, so that a regression shows where it is. Names ending in "_base" are
// the baselines; bench/measure.py pairs each with the figure of the same name without it.
#include "intake/commands.h"
#include "intake/loop.h"
#include "intake/startup.h"
#include "platform/quartz/trace.h"
#include "text/base64.h"
#include "text/numbers.h"
#include "text/tokens.h"
#include "text/utf8.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const std::string asciiline = "m 1501.40 1390.346";
// Combining marks, an emoji with a skin tone and CJK: every character goes through the walk.
const std::string otherline = "k e\xCC\x81\xCC\xA7 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD "
                              "\xE4\xB8\xAD\xE6\x96\x87 n\xCC\x83";

// Splitting on every space with memchr and nothing else: the least a tokenizer must do.
void split(std::string_view s, toks& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        size_t sp = s.find(' ', i);
        if (sp == std::string_view::npos) sp = s.size();
        if (sp > i) out.push_back(s.substr(i, sp - i));
        i = sp + 1;
    }
}

void tokenizeLine(benchmark::State& state, const std::string& line, bool base) {
    toks t;
    for (auto _ : state) {
        if (base)
            split(line, t);
        else
            tokenize(line.data(), line.size(), t, maxtokens);
        benchmark::DoNotOptimize(t.data());
    }
}

void doubleToken(benchmark::State& state, const char* token, bool base) {
    std::string_view t = token;
    for (auto _ : state) {
        if (base) {
            char* end;
            benchmark::DoNotOptimize(strtod(token, &end));
        } else {
            benchmark::DoNotOptimize(parseDouble(t));
        }
    }
}

void int64Token(benchmark::State& state, const char* token, bool base) {
    std::string_view t = token;
    for (auto _ : state) {
        if (base) {
            char* end;
            benchmark::DoNotOptimize(strtoll(token, &end, 10));
        } else {
            benchmark::DoNotOptimize(parseInt64(t));
        }
    }
}

void int32Token(benchmark::State& state, const char* token, bool base) {
    std::string_view t = token;
    for (auto _ : state) {
        if (base) {
            char* end;
            benchmark::DoNotOptimize(strtol(token, &end, 10));
        } else {
            benchmark::DoNotOptimize(parseInt32(t));
        }
    }
}

// The argument of a type command: 1000 bytes of mixed text, Base64-encoded.
void base64Text(benchmark::State& state, bool base) {
    std::string text;
    while (text.size() < 1000) text += "typed text, e\xCC\x81, \xF0\x9F\x98\x80; ";
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    for (size_t i = 0; i + 2 < text.size(); i += 3) {
        unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 |
                     (unsigned char)text[i + 2];
        for (int s = 18; s >= 0; s -= 6) enc += a[(v >> s) & 63];
    }
    std::string out;
    for (auto _ : state) {
        if (base) {
            out.assign(enc);
        } else {
            bool ok = unbase64(enc, out) && utf8ok(out);
            benchmark::DoNotOptimize(ok);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)enc.size());
}

bool started = false;

// One line through tokenizer, table and handler; events are made, posted to the stand-in
// without a trace, and released. The baseline is a line no row takes: tokenizer and table only.
void handleLine(benchmark::State& state, const std::string& line) {
    if (!started) {
        traceto(-1);
        startup();
        started = true;
    }
    for (auto _ : state) handle(line.data(), line.size());
}

} // namespace

BENCHMARK_CAPTURE(tokenizeLine, ascii, asciiline, false);
BENCHMARK_CAPTURE(tokenizeLine, ascii_base, asciiline, true);
BENCHMARK_CAPTURE(tokenizeLine, nonascii, otherline, false);
BENCHMARK_CAPTURE(tokenizeLine, nonascii_base, otherline, true);

BENCHMARK_CAPTURE(doubleToken, decimal, "1501.40", false);
BENCHMARK_CAPTURE(doubleToken, decimal_base, "1501.40", true);
BENCHMARK_CAPTURE(doubleToken, exponent, "-6.02214076e23", false);
BENCHMARK_CAPTURE(doubleToken, exponent_base, "-6.02214076e23", true);
BENCHMARK_CAPTURE(doubleToken, hex, "0x1.8p-3", false);
BENCHMARK_CAPTURE(doubleToken, hex_base, "0x1.8p-3", true);
BENCHMARK_CAPTURE(int64Token, min, "-9223372036854775808", false);
BENCHMARK_CAPTURE(int64Token, min_base, "-9223372036854775808", true);
BENCHMARK_CAPTURE(int64Token, short, "2", false);
BENCHMARK_CAPTURE(int64Token, short_base, "2", true);
BENCHMARK_CAPTURE(int32Token, delta, "-120", false);
BENCHMARK_CAPTURE(int32Token, delta_base, "-120", true);
BENCHMARK_CAPTURE(base64Text, text, false);
BENCHMARK_CAPTURE(base64Text, text_base, true);

BENCHMARK_CAPTURE(handleLine, move, std::string("m 1501.40 1390.346"));
BENCHMARK_CAPTURE(handleLine, press, std::string("d 1"));
BENCHMARK_CAPTURE(handleLine, release, std::string("u 1"));
BENCHMARK_CAPTURE(handleLine, vscroll, std::string("w -3"));
BENCHMARK_CAPTURE(handleLine, hscroll, std::string("h 2"));
BENCHMARK_CAPTURE(handleLine, key, std::string("k 12 1"));
BENCHMARK_CAPTURE(handleLine, modifier, std::string("k 56 0"));
// A line feed: the one text that types without a pause.
BENCHMARK_CAPTURE(handleLine, type, std::string("t Cg=="));
BENCHMARK_CAPTURE(handleLine, unknown, std::string("x 1501.40 1390.346"));

BENCHMARK_MAIN();
