// Trace lines as the stand-in writes them, without their time field, all built from one
// description of the format: each kind of line with its fields in order, and the value a field
// takes when a test does not give one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> fieldvals;

// The line of kind ("source", "trust", "mouse", "key", "scroll") with the fields given and the
// rest at their usual values. A kind or field the format lacks, or a field without a usual
// value left out, fails the test.
std::string traceline(const std::string& kind, const fieldvals& given);

// Shorthands for the lines tests build most. A mouse line's clicks are given above 0; at 0 a
// press or release is a single click and any other event carries none; below 0 none.
std::string mouseline(int type, const std::string& x, const std::string& y, int button = 0,
                      const std::string& flags = "0x0", int64_t clicks = 0);
std::string keyline(int type, int code, bool down, const std::string& text = "-",
                    const std::string& flags = "unset");
std::string scrollline(int wheels, const std::string& d1, const std::string& d2 = "0",
                       const std::string& flags = "unset");

// A coordinate as the trace prints it (printf's %.17g).
std::string coord(double v);
// A flags mask as the trace prints a set one: 0x and lower-case hex.
std::string mask(uint64_t f);
