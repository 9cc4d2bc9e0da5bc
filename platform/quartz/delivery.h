// What a delivery backend sees of the Quartz model: the event handed to it, and the calls it
// implements. Each backend (X11, Wayland) includes this header alone of the model's.
#pragma once

#include "platform/quartz.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The creation call that made an event; qnull is CGEventCreate's, which is never delivered.
enum qkind { qmouse, qkey, qscroll, qnull };

// An event as the model holds it, from its creation to its release.
struct qevent {
    qkind kind;
    CGEventType type;
    CGPoint loc;
    CGMouseButton button;
    bool hasclicks; // the click state field was set
    int64_t clicks;
    CGKeyCode code;
    bool down;
    bool hastext;
    std::vector<UniChar> text;
    bool hasflags;
    CGEventFlags flags;
    CGScrollEventUnit unit;
    uint32_t wheels;
    int32_t d[3];
};

// The calls of one backend, which the model makes on the main thread alone. A call left null
// is one the backend does without.
struct backend {
    // Connects to the display server, once; true when events will go there.
    bool (*start)();
    // Hands the server a posted event; events go nowhere once the connection is lost.
    void (*deliver)(const qevent& ev, CGEventTapLocation tap);
    // Undoes what delivery changed on the server and lets it go; called as the program ends.
    void (*stop)();
    // Where the server's pointer is, through at; false when it cannot be read.
    bool (*pointer)(CGPoint& at);
    // Called before a text is typed, with the code points it holds in order (repeats, line
    // feeds and all), so that what typing them needs can be made ready ahead of the first.
    void (*plan)(const std::vector<uint32_t>& cps);
    // Called at the start of every typing pause, once its deadline is taken: work for what is
    // typed next (the next keys of a planned text) is done here, within the pause.
    void (*ahead)();
};

// UTF-16 units as code points; a lone surrogate stands for no character.
std::vector<uint32_t> codepoints(const UniChar* u, size_t n);
// The event's text as code points.
std::vector<uint32_t> codepoints(const qevent& ev);
