// Shared test helpers: the stand-in observed in-process, and the real program run on pipes.
#pragma once

#include "platform/standin/standin.h"
#include "tests/plain.h"

#include <string>
#include <vector>

// Puts the program-wide state back to its start-up values, turns the trace off and starts
// recording posted events and pauses afresh.
void fresh();

// Handles each line of text ("\n" separated; no terminator needed on the last) in-process.
void feed(const std::string& text);

// The record so far, one line each: a posted event as its trace line without the time field,
// or "pause <us>" for a pause.
std::vector<std::string> events();

// A trace or record line without its trailing " t=<us>" field.
std::string untimed(const std::string& line);

struct outcome {
    std::string trace; // everything written to descriptor 3
    std::string out;   // standard output
    std::string err;   // standard error
    int status;        // exit status, or 128 + signal number
};

// Runs the built program with input on its standard input and a pipe on descriptor 3.
outcome launch(const std::string& input, const std::vector<std::string>& args = {});

// The trace's lines, without their time fields.
std::vector<std::string> lines(const std::string& trace);
