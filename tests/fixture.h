// Shared test helpers: the stand-in observed in-process, and the real program run on pipes.
#pragma once

#include "platform/standin/standin.h"
#include "tests/spawn.h"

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

// A token quoted with its unprintable bytes escaped, so that a failing case says which it was.
std::string shown(const std::string& t);

// Standard Base64 of s, padded; written apart from the decoder under test.
std::string encode64(const std::string& s);

// Runs a shell command and returns its standard output, a line each; a failing test when the
// command does not exit with status 0.
std::vector<std::string> script(const std::string& cmd);

// The bits of a double, so that -0 and 0, or two NaNs, compare as different values.
uint64_t bits(double d);

// The bytes that pairs of hex digits name ("41ff" is "A\xff"); a trailing odd digit is ignored.
std::string unhex(const std::string& h);
