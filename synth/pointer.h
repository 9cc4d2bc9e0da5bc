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

// Creates a mouse event of type and button at pos, sets flags on it, posts and releases it;
// nothing is posted when creation fails.
void mouse(CGEventType type, CGMouseButton button);
