#include "platform/evdev.h"

// macOS virtual key codes and the evdev codes of the same physical keys, from the key code
// table of the project. Where Apple's keyboards and a PC's disagree on a key's place, the HID
// usage the key sends decides.
struct evrow {
    CGKeyCode mac;
    unsigned short ev;
};

static const evrow evrows[] = {
    {0, 30},    // A
    {1, 31},    // S
    {2, 32},    // D
    {3, 33},    // F
    {4, 35},    // H
    {5, 34},    // G
    {6, 44},    // Z
    {7, 45},    // X
    {8, 46},    // C
    {9, 47},    // V
    {10, 86},   // 102ND
    {11, 48},   // B
    {12, 16},   // Q
    {13, 17},   // W
    {14, 18},   // E
    {15, 19},   // R
    {16, 21},   // Y
    {17, 20},   // T
    {18, 2},    // 1
    {19, 3},    // 2
    {20, 4},    // 3
    {21, 5},    // 4
    {22, 7},    // 6
    {23, 6},    // 5
    {24, 13},   // EQUAL
    {25, 10},   // 9
    {26, 8},    // 7
    {27, 12},   // MINUS
    {28, 9},    // 8
    {29, 11},   // 0
    {30, 27},   // RIGHTBRACE
    {31, 24},   // O
    {32, 22},   // U
    {33, 26},   // LEFTBRACE
    {34, 23},   // I
    {35, 25},   // P
    {36, 28},   // ENTER
    {37, 38},   // L
    {38, 36},   // J
    {39, 40},   // APOSTROPHE
    {40, 37},   // K
    {41, 39},   // SEMICOLON
    {42, 43},   // BACKSLASH
    {43, 51},   // COMMA
    {44, 53},   // SLASH
    {45, 49},   // N
    {46, 50},   // M
    {47, 52},   // DOT
    {48, 15},   // TAB
    {49, 57},   // SPACE
    {50, 41},   // GRAVE
    {51, 14},   // BACKSPACE
    {53, 1},    // ESC
    {54, 126},  // RIGHTMETA
    {55, 125},  // LEFTMETA
    {56, 42},   // LEFTSHIFT
    {57, 58},   // CAPSLOCK
    {58, 56},   // LEFTALT
    {59, 29},   // LEFTCTRL
    {60, 54},   // RIGHTSHIFT
    {61, 100},  // RIGHTALT
    {62, 97},   // RIGHTCTRL
    {63, 464},  // FN
    {64, 187},  // F17
    {65, 83},   // KPDOT
    {67, 55},   // KPASTERISK
    {69, 78},   // KPPLUS
    {71, 69},   // NUMLOCK
    {72, 115},  // VOLUMEUP
    {73, 114},  // VOLUMEDOWN
    {74, 113},  // MUTE
    {75, 98},   // KPSLASH
    {76, 96},   // KPENTER
    {78, 74},   // KPMINUS
    {79, 188},  // F18
    {80, 189},  // F19
    {81, 117},  // KPEQUAL
    {82, 82},   // KP0
    {83, 79},   // KP1
    {84, 80},   // KP2
    {85, 81},   // KP3
    {86, 75},   // KP4
    {87, 76},   // KP5
    {88, 77},   // KP6
    {89, 71},   // KP7
    {90, 190},  // F20
    {91, 72},   // KP8
    {92, 73},   // KP9
    {93, 124},  // YEN
    {94, 89},   // RO
    {95, 121},  // KPCOMMA
    {96, 63},   // F5
    {97, 64},   // F6
    {98, 65},   // F7
    {99, 61},   // F3
    {100, 66},  // F8
    {101, 67},  // F9
    {102, 123}, // HANJA
    {103, 87},  // F11
    {104, 122}, // HANGEUL
    {105, 183}, // F13
    {106, 186}, // F16
    {107, 184}, // F14
    {109, 68},  // F10
    {111, 88},  // F12
    {113, 185}, // F15
    {114, 110}, // INSERT
    {115, 102}, // HOME
    {116, 104}, // PAGEUP
    {117, 111}, // DELETE
    {118, 62},  // F4
    {119, 107}, // END
    {120, 60},  // F2
    {121, 109}, // PAGEDOWN
    {122, 59},  // F1
    {123, 105}, // LEFT
    {124, 106}, // RIGHT
    {125, 108}, // DOWN
    {126, 103}, // UP
};

int evdevkey(CGKeyCode code) {
    for (const evrow& r : evrows)
        if (r.mac == code) return r.ev;
    return -1;
}
