// The system's side of the trace: finding descriptor 3 and writing to it.
#pragma once

#include <cstddef>

// Returns 3 when descriptor 3 is open for writing, else -1. Called once.
int traceprobe();
// Writes all n bytes of s to fd in as few writes as the system allows; false once the reader
// has gone or the descriptor fails, after which the trace is off.
bool tracewrite(int fd, const char* s, size_t n);
