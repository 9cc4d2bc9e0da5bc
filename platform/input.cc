#include "platform/input.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

// The one place the reader waits. Blocks until fd has input (or an end, or an error) to read,
// and returns true; returns false instead once wake (when not -1) is readable. poll() would do
// on Linux, but macOS's poll() does not support devices and returns at once on a terminal,
// which would make the read loop spin; select() waits on every kind of descriptor on both
// systems. Its set holds only descriptors below FD_SETSIZE, so poll() serves any above. Where
// neither can wait, each retry is a millisecond apart rather than none.
static bool waitin(int fd, int wake) {
    int top = fd > wake ? fd : wake;
    for (;;) {
        int got;
        bool woke = false, nowait = false;
        if (top < FD_SETSIZE) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            if (wake >= 0) FD_SET(wake, &set);
            got = select(top + 1, &set, nullptr, nullptr, nullptr);
            woke = got > 0 && wake >= 0 && FD_ISSET(wake, &set);
        } else {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            got = poll(p, 2, -1);
            woke = got > 0 && (p[1].revents & POLLIN);
            nowait = got > 0 && (p[0].revents & POLLNVAL);
        }
        if (woke) return false;
        if (got < 0 && errno == EINTR) continue;
        if (got > 0 && !nowait) return true;
        timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
        return true;
    }
}

long readsome(int fd, int wake, char* buf, size_t n) {
    for (;;) {
        if (wake >= 0 && !waitin(fd, wake)) return -1;
        ssize_t got = read(fd, buf, n);
        if (got > 0) return (long)got;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            if (wake < 0) waitin(fd, -1);
            continue;
        }
        return 0;
    }
}
