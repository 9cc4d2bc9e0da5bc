// The actions of a recording: events paired up into what the script runner writes in one line.
#pragma once

#include "record/events.h"

#include <cstdint>
#include <string>
#include <vector>

enum actkind { amove, adown, aup, aclick, awheel, akey, akeydown, akeyup, atype, anote };

struct action {
    actkind kind = amove;
    int64_t ms = 0;   // when its first event happened
    int64_t last = 0; // and its last: a click's last press, a text's last character
    int x = 0, y = 0;
    int button = 0;        // adown, aup, aclick: X's 1 to 3; awheel: 4 to 7
    int count = 1;         // aclick: presses; awheel: steps
    std::vector<int> keys; // akey: the modifiers in the order pressed, then the key; else one
    std::u32string text;   // atype: what was typed; anote: what the recorder could not name
};

// Returns the actions of a run of events that starts with nothing held: each move, press and
// release, wheel step and key, with keys pressed and released with only other keys between
// turned into typed characters or combinations, and the modifiers they were pressed under
// folded into them. A key still down at the end of the run is a key-down. Where the pointer
// was last written and whether caps lock is on carry over from one run to the next.
std::vector<action> actions(const std::vector<rawev>& ev);

// What the key machine and the writer keep of the recording as a whole.
struct recstate {
    bool placed = false; // whether a position has been written yet
    int x = 0, y = 0;    // the last position written
    bool caps = false;   // caps lock, as the keys recorded have left it
    // Whether an action has been written, when the last one began, and how long the runner
    // reckons the program is busy with it: the runner's sleeps count from when the earlier
    // actions will have been done, so that time (typing, say) is taken off the wait after it.
    bool started = false;
    int64_t lastms = 0;
    double busyms = 0;
};
extern recstate sofar;
