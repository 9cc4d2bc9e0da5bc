#include "intake/reader.h"

#include "platform/input.h"

#include <cstring>

static const size_t chunk = 65536;

static bool resized(reader& r, size_t room) {
    char* p = (char*)realloc(r.buf, room);
    if (!p) return false;
    r.buf = p;
    r.room = room;
    return true;
}

// Makes room for one more chunk after the bytes held. realloc rather than a string: a large
// block grows in place or is remapped, so a long line needs little more than its own size,
// where copying into a doubled buffer would need three times it. Short of memory, smaller
// steps are tried before giving up.
static bool grow(reader& r) {
    size_t need = r.size + chunk;
    if (need <= r.room) return true;
    size_t tries[3] = {r.room * 2, need + r.room / 8, need};
    for (size_t t : tries)
        if (t >= need && resized(r, t)) return true;
    return false;
}

// The line begun at start cannot be held: its bytes so far go, with all the memory they took,
// and the rest of it is skipped as it arrives.
static void drop(reader& r) {
    free(r.buf);
    r.buf = nullptr;
    r.size = r.room = r.start = r.seen = 0;
    r.dropping = true;
}

// Reads once more into the buffer; false when there is nothing more to read (an error, such as
// a closed descriptor or a directory, ends the input too).
static bool fill(reader& r) {
    if (r.start > 0 && r.start >= r.size / 2) {
        memmove(r.buf, r.buf + r.start, r.size - r.start);
        r.size -= r.start;
        r.start = 0;
        // One huge line must not pin its memory for the rest of the run.
        if (r.room > 16 * chunk && r.size < chunk) resized(r, 2 * chunk);
    }
    if (!grow(r)) drop(r);
    if (!grow(r)) return false;
    long got = readsome(r.fd, r.wake, r.buf + r.size, chunk);
    if (got < 0) {
        r.woken = true;
        return false;
    }
    r.size += (size_t)got;
    return got > 0;
}

// Skips the rest of a dropped line; true once its line feed has gone by.
static bool skipped(reader& r) {
    const void* lf = memchr(r.buf + r.start, '\n', r.size - r.start);
    if (!lf) {
        r.start = r.size;
        return false;
    }
    r.start = (size_t)((const char*)lf - r.buf) + 1;
    r.dropping = false;
    return true;
}

bool nextline(reader& r, const char*& s, size_t& n) {
    for (;;) {
        if (r.dropping && !skipped(r)) {
            if (!r.ended && fill(r)) continue;
            r.ended = true;
            return false;
        }
        size_t have = r.size - r.start;
        const char* base = r.buf + r.start;
        const void* lf = have ? memchr(base + r.seen, '\n', have - r.seen) : nullptr;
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
        if (have == 0 || r.dropping || r.woken) return false;
        // The last line, unterminated: a CR at its end is kept, as it ends no line.
        s = r.buf + r.start;
        n = have;
        r.start = r.size;
        r.seen = 0;
        return true;
    }
}
