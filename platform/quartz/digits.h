// Numbers written as C's printf writes them, without printf.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes v to out (room for 48 bytes, of which it may fill past the length it returns) as
// "%.17g" does, infinities and NaN as "inf", "-inf", "nan" and "-nan"; returns the length
// written, with no terminator.
size_t g17(double v, char* out);
// Writes v to out (room for 20 bytes) in decimal as "%" PRIu64 does; returns the length.
size_t decimal(uint64_t v, char* out);
