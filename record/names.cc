#include "record/names.h"
#include "text/numbers.h"

#include <string>

struct keyrow {
    int code;
    const char* name;
};

// Single letters and digits are written in lower case, since the clients read an upper-case
// letter as that letter with shift. Punctuation keys go by name, so that "+" never stands
// inside a combination.
static const keyrow keyrows[] = {
    {0, "a"},
    {1, "s"},
    {2, "d"},
    {3, "f"},
    {4, "h"},
    {5, "g"},
    {6, "z"},
    {7, "x"},
    {8, "c"},
    {9, "v"},
    {10, "iso_section"},
    {11, "b"},
    {12, "q"},
    {13, "w"},
    {14, "e"},
    {15, "r"},
    {16, "y"},
    {17, "t"},
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {22, "6"},
    {23, "5"},
    {24, "equal"},
    {25, "9"},
    {26, "7"},
    {27, "minus"},
    {28, "8"},
    {29, "0"},
    {30, "rightbracket"},
    {31, "o"},
    {32, "u"},
    {33, "leftbracket"},
    {34, "i"},
    {35, "p"},
    {36, "enter"},
    {37, "l"},
    {38, "j"},
    {39, "quote"},
    {40, "k"},
    {41, "semicolon"},
    {42, "backslash"},
    {43, "comma"},
    {44, "slash"},
    {45, "n"},
    {46, "m"},
    {47, "period"},
    {48, "tab"},
    {49, "space"},
    {50, "grave"},
    {51, "backspace"},
    {53, "esc"},
    {54, "rightcmd"},
    {55, "cmd"},
    {56, "shift"},
    {57, "capslock"},
    {58, "alt"},
    {59, "ctrl"},
    {60, "rightshift"},
    {61, "rightalt"},
    {62, "rightctrl"},
    {63, "fn"},
    {64, "f17"},
    {65, "keypaddecimal"},
    {67, "keypadmultiply"},
    {69, "keypadplus"},
    {71, "keypadclear"},
    {72, "volumeup"},
    {73, "volumedown"},
    {74, "mute"},
    {75, "keypaddivide"},
    {76, "keypadenter"},
    {78, "keypadminus"},
    {79, "f18"},
    {80, "f19"},
    {81, "keypadequals"},
    {82, "keypad0"},
    {83, "keypad1"},
    {84, "keypad2"},
    {85, "keypad3"},
    {86, "keypad4"},
    {87, "keypad5"},
    {88, "keypad6"},
    {89, "keypad7"},
    {90, "f20"},
    {91, "keypad8"},
    {92, "keypad9"},
    {93, "jis_yen"},
    {94, "jis_underscore"},
    {95, "jis_keypadcomma"},
    {96, "f5"},
    {97, "f6"},
    {98, "f7"},
    {99, "f3"},
    {100, "f8"},
    {101, "f9"},
    {102, "jis_eisu"},
    {103, "f11"},
    {104, "jis_kana"},
    {105, "f13"},
    {106, "f16"},
    {107, "f14"},
    {109, "f10"},
    {111, "f12"},
    {113, "f15"},
    {114, "insert"},
    {115, "home"},
    {116, "pgup"},
    {117, "delete"},
    {118, "f4"},
    {119, "end"},
    {120, "f2"},
    {121, "pgdn"},
    {122, "f1"},
    {123, "left"},
    {124, "right"},
    {125, "down"},
    {126, "up"},
};

const char* keyname(int code) {
    for (const keyrow& r : keyrows)
        if (r.code == code) return r.name;
    return nullptr;
}

// Names compare as the clients compare them: case and the separators "_", "-" and " " aside.
static std::string folded(std::string_view s) {
    std::string f;
    for (char c : s) {
        if (c == '_' || c == '-' || c == ' ') continue;
        f += c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    }
    return f;
}

int keynamed(std::string_view name) {
    std::string f = folded(name);
    for (const keyrow& r : keyrows)
        if (folded(r.name) == f) return r.code;
    auto n = parseInt64(name);
    return n && *n >= 0 && *n <= 65535 ? (int)*n : -1;
}
