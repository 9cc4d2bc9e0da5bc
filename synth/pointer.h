// The pieces of the pointer commands that other code and tests use.
#pragma once

#include "synth/state.h"

// A command's button number as the platform knows it, with its press and release types.
struct btnrow {
    CGMouseButton button;
    CGEventType press;
    CGEventType release;
};

// Command numbering: 1 is the center button, 2 the right one, anything else the left.
btnrow btn(int64_t n);

// Creates a mouse event of type and button at pos, sets flags and, when clicks is above 0, the
// click count on it, posts and releases it; nothing is posted when creation fails.
void mouse(CGEventType type, CGMouseButton button, int64_t clicks = 0);

// The click count of a press of b made now at pos, which is then the last press: one more than
// the last press's when that was of b, within the double-click interval and near pos, else 1.
int64_t clickcount(CGMouseButton b);
