#include "state.h"

CGEventSourceRef src;
CGPoint pos;
std::map<int64_t, bool> down;
CGEventFlags flags;
std::map<int64_t, CGEventFlags> mods;

void fillmods() {
    mods = {
        {55, kCGEventFlagMaskCommand},    {54, kCGEventFlagMaskCommand},
        {56, kCGEventFlagMaskShift},      {60, kCGEventFlagMaskShift},
        {58, kCGEventFlagMaskAlternate},  {61, kCGEventFlagMaskAlternate},
        {59, kCGEventFlagMaskControl},    {62, kCGEventFlagMaskControl},
        {57, kCGEventFlagMaskAlphaShift},
    };
}
