// The numeric arguments of commands. Each parser takes a whole token (which may hold any bytes,
// NUL included) and returns its value, or nothing when the token is not exactly that syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// An optional "+" or "-", then one or more ASCII digits, within the 64-bit signed range.
std::optional<int64_t> parseInt64(std::string_view t);
// The same syntax, within the 32-bit signed range.
std::optional<int32_t> parseInt32(std::string_view t);
// A decimal or hexadecimal floating-point number, "inf", "infinity" or "nan" / "nan(chars)",
// with an optional sign, in the "C" locale's syntax. The value is the nearest double; a
// magnitude beyond the double range gives infinity, one below it zero.
std::optional<double> parseDouble(std::string_view t);
