#include "synth/state.h"

CGEventSourceRef src;
CGPoint pos;
std::map<int64_t, bool> down;
CGEventFlags flags;
const std::map<int64_t, CGEventFlags> mods = {
    {55, kCGEventFlagMaskCommand},    {54, kCGEventFlagMaskCommand},
    {56, kCGEventFlagMaskShift},      {60, kCGEventFlagMaskShift},
    {58, kCGEventFlagMaskAlternate},  {61, kCGEventFlagMaskAlternate},
    {59, kCGEventFlagMaskControl},    {62, kCGEventFlagMaskControl},
    {57, kCGEventFlagMaskAlphaShift},
};

void makestate() {
    src = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
    resetstate();
}

void resetstate() {
    pos = CGPoint{0, 0};
    down.clear();
    flags = 0;
}
