// Choosing the command of a line, and the program's start-up and read loop.
#pragma once

#include "intake/tokens.h"

#include <cstddef>

// The most tokens any command reads; a line's tokens past these are never looked at.
extern const size_t maxtokens;

// Runs the handler of the first dispatch row whose letter is the whole first token and whose
// minimum token count t meets; does nothing for any other line, an empty one included.
void dispatch(const toks& t);

// Tokenizes one line (without its terminator) and dispatches it.
void handle(const char* s, size_t n);

// Reads lines from fd until its input ends, handling each as soon as it has arrived.
void readloop(int fd);

// The start-up steps: the program-wide state (the event source first), then the trust request.
void startup();
