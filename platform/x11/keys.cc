#include "platform/x11/x11.h"

#include <X11/keysym.h>

// macOS virtual key codes and the X keycodes of the same physical keys under the evdev keymap
// (evdev code + 8). Keys that X has no keycode for (fn) are absent. Where Apple's keyboards
// and a PC's disagree on a key's place, the HID usage the key sends decides.
struct keyrow {
    CGKeyCode mac;
    unsigned char x;
};

static const keyrow rows[] = {
    {0, 38},    // A
    {1, 39},    // S
    {2, 40},    // D
    {3, 41},    // F
    {4, 43},    // H
    {5, 42},    // G
    {6, 52},    // Z
    {7, 53},    // X
    {8, 54},    // C
    {9, 55},    // V
    {10, 94},   // ISO_Section
    {11, 56},   // B
    {12, 24},   // Q
    {13, 25},   // W
    {14, 26},   // E
    {15, 27},   // R
    {16, 29},   // Y
    {17, 28},   // T
    {18, 10},   // 1
    {19, 11},   // 2
    {20, 12},   // 3
    {21, 13},   // 4
    {22, 15},   // 6
    {23, 14},   // 5
    {24, 21},   // Equal
    {25, 18},   // 9
    {26, 16},   // 7
    {27, 20},   // Minus
    {28, 17},   // 8
    {29, 19},   // 0
    {30, 35},   // RightBracket
    {31, 32},   // O
    {32, 30},   // U
    {33, 34},   // LeftBracket
    {34, 31},   // I
    {35, 33},   // P
    {36, 36},   // Return
    {37, 46},   // L
    {38, 44},   // J
    {39, 48},   // Quote
    {40, 45},   // K
    {41, 47},   // Semicolon
    {42, 51},   // Backslash
    {43, 59},   // Comma
    {44, 61},   // Slash
    {45, 57},   // N
    {46, 58},   // M
    {47, 60},   // Period
    {48, 23},   // Tab
    {49, 65},   // Space
    {50, 49},   // Grave
    {51, 22},   // Delete
    {53, 9},    // Escape
    {54, 134},  // RightCommand
    {55, 133},  // Command
    {56, 50},   // Shift
    {57, 66},   // CapsLock
    {58, 64},   // Option
    {59, 37},   // Control
    {60, 62},   // RightShift
    {61, 108},  // RightOption
    {62, 105},  // RightControl
    {64, 195},  // F17
    {65, 91},   // KeypadDecimal
    {67, 63},   // KeypadMultiply
    {69, 86},   // KeypadPlus
    {71, 77},   // KeypadClear
    {72, 123},  // VolumeUp
    {73, 122},  // VolumeDown
    {74, 121},  // Mute
    {75, 106},  // KeypadDivide
    {76, 104},  // KeypadEnter
    {78, 82},   // KeypadMinus
    {79, 196},  // F18
    {80, 197},  // F19
    {81, 125},  // KeypadEquals
    {82, 90},   // Keypad0
    {83, 87},   // Keypad1
    {84, 88},   // Keypad2
    {85, 89},   // Keypad3
    {86, 83},   // Keypad4
    {87, 84},   // Keypad5
    {88, 85},   // Keypad6
    {89, 79},   // Keypad7
    {90, 198},  // F20
    {91, 80},   // Keypad8
    {92, 81},   // Keypad9
    {93, 132},  // JIS_Yen
    {94, 97},   // JIS_Underscore
    {95, 129},  // JIS_KeypadComma
    {96, 71},   // F5
    {97, 72},   // F6
    {98, 73},   // F7
    {99, 69},   // F3
    {100, 74},  // F8
    {101, 75},  // F9
    {102, 131}, // JIS_Eisu
    {103, 95},  // F11
    {104, 130}, // JIS_Kana
    {105, 191}, // F13
    {106, 194}, // F16
    {107, 192}, // F14
    {109, 76},  // F10
    {111, 96},  // F12
    {113, 193}, // F15
    {114, 118}, // Help
    {115, 110}, // Home
    {116, 112}, // PageUp
    {117, 119}, // ForwardDelete
    {118, 70},  // F4
    {119, 115}, // End
    {120, 68},  // F2
    {121, 117}, // PageDown
    {122, 67},  // F1
    {123, 113}, // LeftArrow
    {124, 114}, // RightArrow
    {125, 116}, // DownArrow
    {126, 111}, // UpArrow
};

unsigned xkey(CGKeyCode code) {
    for (const keyrow& r : rows)
        if (r.mac == code) return r.x;
    return 0;
}

// Keys whose keycode the evdev keymap gives another meaning: Clear sits where Num_Lock is,
// Help has Insert's place, and F13 to F20 are launcher keys there. They go out by keysym.
struct meaning {
    CGKeyCode mac;
    KeySym sym;
};

static const meaning meanings[] = {
    {71, XK_Clear}, {114, XK_Help}, {105, XK_F13}, {107, XK_F14}, {113, XK_F15},
    {106, XK_F16},  {64, XK_F17},   {79, XK_F18},  {80, XK_F19},  {90, XK_F20},
};
static unsigned pressedat[sizeof meanings / sizeof meanings[0]];

bool xmeant(CGKeyCode code, bool down, unsigned& kc) {
    for (size_t i = 0; i < sizeof meanings / sizeof meanings[0]; i++) {
        if (meanings[i].mac != code) continue;
        if (down || !pressedat[i]) pressedat[i] = xsymkey(meanings[i].sym);
        kc = pressedat[i];
        return true;
    }
    return false;
}
