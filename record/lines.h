// Writing actions out: the script runner's lines with sleeps between, or the program's own.
#pragma once

#include "record/actions.h"

#include <string>

// Appends the lines of a, after a sleep for the time since the action before it began (in
// the runner's language, unless scaled to nothing or shorter than a millisecond).
void writeline(const action& a, std::string& out);
