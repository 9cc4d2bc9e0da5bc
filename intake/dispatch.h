// Choosing the command of a line.
#pragma once

#include "state.h"

#include <cstddef>

// The most tokens any command reads; a line's tokens past these are never looked at.
extern const size_t maxtokens;

// Runs the handler of the first dispatch row whose letter is the whole first token and whose
// minimum token count t meets; does nothing for any other line, an empty one included.
void dispatch(const toks& t);

// Tokenizes one line (without its terminator) and dispatches it.
void handle(const char* s, size_t n);

// Reads lines from fd until its input ends, handling each as soon as it has arrived.
void run(int fd);

// The start-up steps: the event source, pointer and button state, flags, mods, trust.
void startup();
