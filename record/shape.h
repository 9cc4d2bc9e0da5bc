// From the events a platform part sees to the lines of the recording.
#pragma once

#include "record/events.h"

#include <cstdint>
#include <string>

// How the recording is written; set from the command line before the first event.
struct shaping {
    bool protocol = false; // the program's own lines, untimed, in place of the runner's
    bool moves = true;     // false: only the moves that put the pointer where a button acts
    int64_t coalesce = -1; // a move followed by another within this many ms is dropped
    double scale = 1;      // sleeps are written this many times as long; 0 writes none
};
extern shaping shape;

// Presses of one button at one place that follow each other within this many milliseconds
// count as one double or triple click.
const int64_t clickgap = 500;
// Characters typed within this many milliseconds of each other are one line of text, and
// wheel steps one way within scrollgap one scroll.
const int64_t typegap = 500;
const int64_t scrollgap = 50;

// Takes in one event as the platform saw it; arrived is when, on nsnow().
void seen(const rawev& e, int64_t arrived);
// Appends to out the lines of the events that nothing later can change: all of them once
// nothing is held and none has come for longer than the gaps above, or when final.
void settle(int64_t now, bool final, std::string& out);
