#include "platform/quartz/digits.h"

#include <charconv>

// For compilers without a 128-bit integer (MSVC), which digits.cc's fast path needs: the
// general path alone, which writes the same digits.
size_t g17(double v, char* out) {
    auto r = std::to_chars(out, out + 32, v, std::chars_format::general, 17);
    return (size_t)(r.ptr - out);
}
