#include "platform/windows/windows.h"

#include <windows.h>

#ifndef VK_OEM_NEC_EQUAL
#define VK_OEM_NEC_EQUAL 0x92
#endif

// macOS virtual key codes and the Windows keys of the same physical keys, from the key code
// table of the project: the virtual key of a US layout, the scan code, and the extended flag.
// Kept apart from the evdev table of the Linux backends, which names its codes through a Linux
// header; both are keyed by the macOS code, so a row of one is found beside its row in the
// other.
struct winrow {
    CGKeyCode mac;
    uint16_t vk;
    uint16_t scan;
    bool ext;
};

static const winrow winrows[] = {
    {0, 'A', 0x1E, false},
    {1, 'S', 0x1F, false},
    {2, 'D', 0x20, false},
    {3, 'F', 0x21, false},
    {4, 'H', 0x23, false},
    {5, 'G', 0x22, false},
    {6, 'Z', 0x2C, false},
    {7, 'X', 0x2D, false},
    {8, 'C', 0x2E, false},
    {9, 'V', 0x2F, false},
    {10, VK_OEM_102, 0x56, false},
    {11, 'B', 0x30, false},
    {12, 'Q', 0x10, false},
    {13, 'W', 0x11, false},
    {14, 'E', 0x12, false},
    {15, 'R', 0x13, false},
    {16, 'Y', 0x15, false},
    {17, 'T', 0x14, false},
    {18, '1', 0x02, false},
    {19, '2', 0x03, false},
    {20, '3', 0x04, false},
    {21, '4', 0x05, false},
    {22, '6', 0x07, false},
    {23, '5', 0x06, false},
    {24, VK_OEM_PLUS, 0x0D, false},
    {25, '9', 0x0A, false},
    {26, '7', 0x08, false},
    {27, VK_OEM_MINUS, 0x0C, false},
    {28, '8', 0x09, false},
    {29, '0', 0x0B, false},
    {30, VK_OEM_6, 0x1B, false},
    {31, 'O', 0x18, false},
    {32, 'U', 0x16, false},
    {33, VK_OEM_4, 0x1A, false},
    {34, 'I', 0x17, false},
    {35, 'P', 0x19, false},
    {36, VK_RETURN, 0x1C, false},
    {37, 'L', 0x26, false},
    {38, 'J', 0x24, false},
    {39, VK_OEM_7, 0x28, false},
    {40, 'K', 0x25, false},
    {41, VK_OEM_1, 0x27, false},
    {42, VK_OEM_5, 0x2B, false},
    {43, VK_OEM_COMMA, 0x33, false},
    {44, VK_OEM_2, 0x35, false},
    {45, 'N', 0x31, false},
    {46, 'M', 0x32, false},
    {47, VK_OEM_PERIOD, 0x34, false},
    {48, VK_TAB, 0x0F, false},
    {49, VK_SPACE, 0x39, false},
    {50, VK_OEM_3, 0x29, false},
    {51, VK_BACK, 0x0E, false},
    {53, VK_ESCAPE, 0x01, false},
    {54, VK_RWIN, 0x5C, true},
    {55, VK_LWIN, 0x5B, true},
    {56, VK_LSHIFT, 0x2A, false},
    {57, VK_CAPITAL, 0x3A, false},
    {58, VK_LMENU, 0x38, false},
    {59, VK_LCONTROL, 0x1D, false},
    {60, VK_RSHIFT, 0x36, false},
    {61, VK_RMENU, 0x38, true},
    {62, VK_RCONTROL, 0x1D, true},
    {64, VK_F17, 0x68, false},
    {65, VK_DECIMAL, 0x53, false},
    {67, VK_MULTIPLY, 0x37, false},
    {69, VK_ADD, 0x4E, false},
    {71, VK_NUMLOCK, 0x45, true},
    {72, VK_VOLUME_UP, 0x30, true},
    {73, VK_VOLUME_DOWN, 0x2E, true},
    {74, VK_VOLUME_MUTE, 0x20, true},
    {75, VK_DIVIDE, 0x35, true},
    {76, VK_RETURN, 0x1C, true},
    {78, VK_SUBTRACT, 0x4A, false},
    {79, VK_F18, 0x69, false},
    {80, VK_F19, 0x6A, false},
    {81, VK_OEM_NEC_EQUAL, 0x59, false},
    {82, VK_NUMPAD0, 0x52, false},
    {83, VK_NUMPAD1, 0x4F, false},
    {84, VK_NUMPAD2, 0x50, false},
    {85, VK_NUMPAD3, 0x51, false},
    {86, VK_NUMPAD4, 0x4B, false},
    {87, VK_NUMPAD5, 0x4C, false},
    {88, VK_NUMPAD6, 0x4D, false},
    {89, VK_NUMPAD7, 0x47, false},
    {90, VK_F20, 0x6B, false},
    {91, VK_NUMPAD8, 0x48, false},
    {92, VK_NUMPAD9, 0x49, false},
    {93, VK_OEM_5, 0x7D, false},
    {94, VK_OEM_102, 0x73, false},
    {95, VK_SEPARATOR, 0x7E, false},
    {96, VK_F5, 0x3F, false},
    {97, VK_F6, 0x40, false},
    {98, VK_F7, 0x41, false},
    {99, VK_F3, 0x3D, false},
    {100, VK_F8, 0x42, false},
    {101, VK_F9, 0x43, false},
    {102, VK_HANJA, 0xF1, false},
    {103, VK_F11, 0x57, false},
    {104, VK_HANGUL, 0xF2, false},
    {105, VK_F13, 0x64, false},
    {106, VK_F16, 0x67, false},
    {107, VK_F14, 0x65, false},
    {109, VK_F10, 0x44, false},
    {111, VK_F12, 0x58, false},
    {113, VK_F15, 0x66, false},
    {114, VK_INSERT, 0x52, true},
    {115, VK_HOME, 0x47, true},
    {116, VK_PRIOR, 0x49, true},
    {117, VK_DELETE, 0x53, true},
    {118, VK_F4, 0x3E, false},
    {119, VK_END, 0x4F, true},
    {120, VK_F2, 0x3C, false},
    {121, VK_NEXT, 0x51, true},
    {122, VK_F1, 0x3B, false},
    {123, VK_LEFT, 0x4B, true},
    {124, VK_RIGHT, 0x4D, true},
    {125, VK_DOWN, 0x50, true},
    {126, VK_UP, 0x48, true},
};

// The keys of the main block, whose meaning the layout decides (Q is A on a French keyboard):
// their virtual key comes from the user's layout for the scan code, as a keyboard's would.
// Every other key's virtual key is the same under every layout.
static bool bylayout(uint16_t scan) {
    return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) ||
           (scan >= 0x1E && scan <= 0x29) || (scan >= 0x2B && scan <= 0x35) || scan == 0x56 ||
           scan == 0x73 || scan == 0x7D;
}

bool winkeyof(CGKeyCode code, winkey& k) {
    for (const winrow& r : winrows) {
        if (r.mac != code) continue;
        k = winkey{r.vk, r.scan, r.ext};
        UINT v = bylayout(r.scan) && !r.ext ? MapVirtualKeyW(r.scan, MAPVK_VSC_TO_VK_EX) : 0;
        if (v) k.vk = (uint16_t)v;
        return true;
    }
    return false;
}
