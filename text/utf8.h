// Strict UTF-8: exactly the well-formed sequences of the Unicode standard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Returns the length (1 to 4) of the well-formed sequence that starts s (n > 0 bytes available)
// and stores its code point in cp; returns 0 when s starts none: a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF or a truncated sequence.
size_t decode(const unsigned char* s, size_t n, char32_t& cp);

// True when all of s is well-formed UTF-8.
bool utf8ok(std::string_view s);

// Appends the UTF-16 code units of the well-formed UTF-8 text s to out.
void utf16(std::string_view s, std::vector<uint16_t>& out);

// Appends the UTF-8 form of the code point c (at most U+10FFFF, no surrogate) to out.
void pututf8(char32_t c, std::string& out);
