#include "platform/input.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

// Blocks until fd has input (or an end, or an error) to read. poll() would do on Linux, but
// macOS's poll() does not support devices and returns at once on a terminal, which would make
// the read loop spin; select() waits on every kind of descriptor on both systems. Its set holds
// only descriptors below FD_SETSIZE, so poll() serves any above. Where neither can wait, each
// retry is a millisecond apart rather than none.
static void waitin(int fd) {
    if (fd < FD_SETSIZE) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        if (select(fd + 1, &set, nullptr, nullptr, nullptr) >= 0 || errno == EINTR) return;
    } else {
        pollfd p = {fd, POLLIN, 0};
        int got = poll(&p, 1, -1);
        if ((got > 0 && !(p.revents & POLLNVAL)) || (got < 0 && errno == EINTR)) return;
    }
    timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
}

size_t readsome(int fd, char* buf, size_t n) {
    for (;;) {
        ssize_t got = read(fd, buf, n);
        if (got > 0) return (size_t)got;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            waitin(fd);
            continue;
        }
        return 0;
    }
}
