#include "platform/x11/x11.h"

#include <unistd.h>
#include <vector>

// Displays whose connection failed. XCloseDisplay runs the extensions' hooks on them, which
// can crash on one that failed halfway through their setup, so they are kept, unfreed, for
// as long as the program runs: one for each time a server went away. Their sockets are
// closed, by the main thread outside any Xlib call: a lost connection is never read or
// written again, and one descriptor kept for each would end at the descriptor limit.
struct corpse {
    Display* dpy;
    bool closed;
};
static std::vector<corpse> abandoned;
// Both the main thread (a display lost in use) and the opening thread (one lost while it was
// being made) abandon displays, possibly at once.
static pthread_mutex_t abandoning = PTHREAD_MUTEX_INITIALIZER;

void xabandon(Display* d) {
    pthread_mutex_lock(&abandoning);
    abandoned.push_back({d, false});
    pthread_mutex_unlock(&abandoning);
}

void xbury() {
    pthread_mutex_lock(&abandoning);
    for (corpse& c : abandoned) {
        if (c.closed) continue;
        c.closed = true;
        int fd = ConnectionNumber(c.dpy);
        if (fd > 3) close(fd);
    }
    pthread_mutex_unlock(&abandoning);
}
