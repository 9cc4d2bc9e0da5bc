// The command table: which handler a line's first token chooses.
#pragma once

#include <cstddef>

// The most tokens any command reads; a line's tokens past these are never looked at.
extern const size_t maxtokens;

// Tokenizes one line (without its terminator) and runs the handler of the first row of the
// table whose letter is the whole first token and whose minimum token count the line meets;
// does nothing for any other line, an empty one included.
void handle(const char* s, size_t n);
