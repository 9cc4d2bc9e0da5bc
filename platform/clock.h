// The one clock the program reads.
#pragma once

#include <cstdint>

// Nanoseconds on the monotonic clock since an arbitrary fixed point; never goes back.
int64_t nsnow();
