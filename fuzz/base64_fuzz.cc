// Strict Base64 decoding on any token, and any bytes through the encoder and back.
#include "text/base64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static void expect(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "base64: %s\n", what);
    abort();
}

static int value(char c) {
    const char* p = c ? strchr(alphabet, c) : nullptr;
    return p ? (int)(p - alphabet) : -1;
}

// The number of "=" when s is alphabet characters padded to a multiple of four with at most two
// "=" at the very end (and at least two data characters in the last group); -1 otherwise.
static int shape(std::string_view s) {
    if (s.size() % 4) return -1;
    size_t pad = 0;
    while (pad < 2 && pad < s.size() && s[s.size() - 1 - pad] == '=') pad++;
    for (size_t i = 0; i + pad < s.size(); i++)
        if (value(s[i]) < 0) return -1;
    return (int)pad;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view s((const char*)data, size);
    std::string out;
    bool ok = unbase64(s, out);
    int pad = shape(s);
    expect(ok == (pad >= 0), "accepted or refused wrongly");
    if (ok) {
        expect(out.size() == s.size() / 4 * 3 - (size_t)pad, "decoded length");
        // Re-encoding gives the token back, but for the bits of the last data character that
        // padding leaves unused.
        std::string again = tobase64(out);
        expect(again.size() == s.size(), "re-encoded length");
        for (size_t i = 0; i < s.size(); i++) {
            if (again[i] == s[i]) continue;
            bool last = pad > 0 && i == s.size() - (size_t)pad - 1;
            int unused = pad == 1 ? 3 : 15;
            expect(last && (value(again[i]) & ~unused) == (value(s[i]) & ~unused),
                   "decoded bytes differ from the token");
        }
    }
    std::string back;
    expect(unbase64(tobase64(s), back) && back == s, "round trip of any bytes");
    return 0;
}
