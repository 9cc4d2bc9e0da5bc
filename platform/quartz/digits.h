// Doubles written as C's printf("%.17g") writes them, without printf.
#pragma once

#include <cstddef>

// Writes v to out (room for 32 bytes) as "%.17g" does, infinities and NaN as "inf", "-inf",
// "nan" and "-nan"; returns the length written, with no terminator.
size_t g17(double v, char* out);
