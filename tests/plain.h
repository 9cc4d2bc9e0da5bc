// Test helpers that need nothing but the standard library: the tests that also build on macOS,
// where there is no stand-in to observe, use only these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A token quoted with its unprintable bytes escaped, so that a failing case says which it was.
std::string shown(const std::string& t);

// Standard Base64 of s, padded; written apart from the decoder under test.
std::string encode64(const std::string& s);

// The UTF-8 of code points, surrogates and all; written apart from the program's own encoder.
std::string encode8(const std::u32string& text);

// Runs a shell command and returns its standard output, a line each; a failing test when the
// command does not exit with status 0.
std::vector<std::string> script(const std::string& cmd);

// The bits of a double, so that -0 and 0, or two NaNs, compare as different values.
uint64_t bits(double d);

// The bytes that pairs of hex digits name ("41ff" is "A\xff"); a trailing odd digit is ignored.
std::string unhex(const std::string& h);
