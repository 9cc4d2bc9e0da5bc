#include "intake/reader.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

static const size_t chunk = 65536;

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

// Reads once more into the buffer; false when there is nothing more to read. An interrupted
// read is retried and a descriptor left non-blocking by our parent is waited on: neither is
// the end of input. Any other error (a closed descriptor, a directory) is.
static bool fill(reader& r) {
    if (r.start > 0 && r.start >= r.buf.size() / 2) {
        r.buf.erase(0, r.start);
        r.start = 0;
        // One huge line must not pin its memory for the rest of the run.
        if (r.buf.capacity() > 16 * chunk && r.buf.size() < chunk) r.buf.shrink_to_fit();
    }
    size_t old = r.buf.size();
    r.buf.resize(old + chunk);
    for (;;) {
        ssize_t got = read(r.fd, &r.buf[old], chunk);
        if (got > 0) {
            r.buf.resize(old + (size_t)got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) {
            waitin(r.fd);
            continue;
        }
        r.buf.resize(old);
        return false;
    }
}

bool nextline(reader& r, const char*& s, size_t& n) {
    for (;;) {
        size_t have = r.buf.size() - r.start;
        const char* base = r.buf.data() + r.start;
        const void* lf = memchr(base + r.seen, '\n', have - r.seen);
        if (lf) {
            size_t len = (size_t)((const char*)lf - base);
            r.start += len + 1;
            r.seen = 0;
            s = base;
            n = (len > 0 && base[len - 1] == '\r') ? len - 1 : len;
            return true;
        }
        r.seen = have;
        if (!r.ended && fill(r)) continue;
        r.ended = true;
        if (have == 0) return false;
        // The last line, unterminated: a CR at its end is kept, as it ends no line.
        s = r.buf.data() + r.start;
        n = have;
        r.start = r.buf.size();
        r.seen = 0;
        return true;
    }
}
