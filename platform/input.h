// Reading the bytes of the program's input as the system offers them.
#pragma once

#include <cstddef>

// Reads up to n bytes of fd into buf, waiting while none have arrived; returns how many (1 or
// more), 0 once the input has ended or can no longer be read, or -1 once wake (when not -1)
// has become readable before any input. An interrupted read, or a descriptor left
// non-blocking by the parent, is waited out: neither ends the input.
long readsome(int fd, int wake, char* buf, size_t n);
