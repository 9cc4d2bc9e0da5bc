// What the recorder's platform parts see: one pointer or key event at a time, in the terms the
// rest of the recorder shapes into lines.
#pragma once

#include <cstdint>

enum rawkind { rmove, rpress, rrelease, rkeydown, rkeyup };

struct rawev {
    rawkind kind = rmove;
    int64_t ms = 0;   // when it happened, in milliseconds on a clock that never goes back
    int x = 0, y = 0; // the pointer's position then, in global display coordinates
    // X's button numbers: 1 left, 2 middle, 3 right; wheel steps as 4 up, 5 down, 6 left, 7
    // right, each a press that the recorder counts and a release that it ignores.
    int button = 0;
    int key = -1; // the macOS virtual key code; -1 when the key table has none for it
    // The platform's own number for the key (an X keycode, a macOS virtual key code), which
    // pairs a release with its press even when the key's meaning changed between them.
    int code = -1;
    // The character the key types plain, with shift, and with caps lock on; 0 for none.
    char32_t ch[3] = {0, 0, 0};
};
