#include "synth/state.h"

CGEventSourceRef src;
CGPoint pos;
std::map<int64_t, bool> down;
CGEventFlags flags;
lastpress prior;
int64_t counts[3];
const std::map<int64_t, CGEventFlags> mods = {
    {55, kCGEventFlagMaskCommand},    {54, kCGEventFlagMaskCommand},
    {56, kCGEventFlagMaskShift},      {60, kCGEventFlagMaskShift},
    {58, kCGEventFlagMaskAlternate},  {61, kCGEventFlagMaskAlternate},
    {59, kCGEventFlagMaskControl},    {62, kCGEventFlagMaskControl},
    {57, kCGEventFlagMaskAlphaShift},
};

// A first press before any move must land where the pointer is, as a hardware click does.
static CGPoint wherenow() {
    CGEventRef e = CGEventCreate(nullptr);
    if (!e) return CGPoint{0, 0};
    CGPoint p = CGEventGetLocation(e);
    CFRelease(e);
    return p;
}

void makestate() {
    src = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
    resetstate();
    pos = wherenow();
}

void resetstate() {
    pos = CGPoint{0, 0};
    down.clear();
    flags = 0;
    prior = lastpress{};
    for (int64_t& n : counts) n = 1;
}
