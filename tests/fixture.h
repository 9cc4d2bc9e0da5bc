// Shared test helpers: the stand-in observed in-process, and the real program run on pipes.
#pragma once

#include "tests/plain.h"
#include "tests/spawn.h"
#include "tests/watch.h"

#include <cstdint>
#include <string>
#include <vector>

// Puts the program-wide state back to its start-up values, turns the trace off, stops the click
// clock at clockstart and starts recording posted events and pauses afresh.
void fresh();
extern const int64_t clockstart;

// Handles each line of text ("\n" separated; no terminator needed on the last) in-process.
void feed(const std::string& text);

// The record so far, one line each: a posted event as its trace line without the time field,
// or "pause <us>" for a pause.
std::vector<std::string> events();

struct outcome : ended {
    std::string trace; // everything written to descriptor 3
};

// Expects what every run of the program gives, whatever its input: exit status 0 and nothing
// on standard output or standard error.
void quiet(const ended& e);

// Runs the built program with input on its standard input and a pipe on descriptor 3.
outcome launch(const std::string& input, const std::vector<std::string>& args = {});

// The trace's lines, without their time fields.
std::vector<std::string> lines(const std::string& trace);
