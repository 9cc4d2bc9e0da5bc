#include "intake/reader.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

static const size_t chunk = 65536;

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
            pollfd p = {r.fd, POLLIN, 0};
            poll(&p, 1, -1);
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
