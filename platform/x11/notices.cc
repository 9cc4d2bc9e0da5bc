#include "platform/x11/x11.h"

#include <deque>
#include <utility>

// The notices still to come for changes of our own, in the order they were sent: those need no
// re-reading, as the mirror was set when they were made.
static std::deque<std::pair<unsigned, unsigned>> expected;

void xexpect(unsigned first, unsigned count) {
    expected.push_back({first, count});
}

void xforget() {
    expected.clear();
}

static bool ours(const XMappingEvent& m) {
    if (m.request != MappingKeyboard || expected.empty()) return false;
    auto e = expected.front();
    if ((unsigned)m.first_keycode != e.first || (unsigned)m.count != e.second) return false;
    expected.pop_front();
    return true;
}

// After a change this process did not make (a new layout, say), a bound spare keycode may have
// been overwritten and a free one taken: those leave the pool.
void xdrain() {
    while (xdpy && XEventsQueued(xdpy, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(xdpy, &e);
        if (e.type != MappingNotify || e.xmapping.request == MappingPointer) continue;
        if (ours(e.xmapping)) continue;
        // A change of someone else's came between ours: what is still expected may be
        // anything now, and the mapping is read as it stands.
        xforget();
        xreadmap();
        xreconcile();
    }
}
