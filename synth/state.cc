#include "synth/state.h"

CGEventSourceRef src;
CGPoint pos;
bool placed;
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

void makestate() {
    src = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
    resetstate();
}

void resetstate() {
    pos = CGPoint{0, 0};
    placed = false;
    down.clear();
    flags = 0;
    prior = lastpress{};
    for (int64_t& n : counts) n = 1;
}
