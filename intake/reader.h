// Reading standard input (or any descriptor) one line at a time.
#pragma once

#include <cstddef>
#include <cstdlib>

struct reader {
    int fd = 0;
    int wake = -1; // waited on beside fd, when not -1: once it is readable, the input has ended
    bool woken = false;
    char* buf = nullptr; // bytes read and not yet handed out, size of them in room allocated
    size_t size = 0;
    size_t room = 0;
    size_t start = 0; // where the next line begins in buf
    size_t seen = 0;  // bytes of buf from start on already searched for a line feed
    bool ended = false;
    bool dropping = false; // the line at start was too big to hold: skipped to its line feed

    reader() = default;
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;
    ~reader() { free(buf); }
};

// Returns the next line through s and n, without its line feed (a CR before the line feed goes
// too); the bytes stay valid until the next call. A last line without a line feed is returned
// as it is. Returns false once the input has ended or can no longer be read, or wake has
// become readable (then a last line without a line feed is not returned). Returns as soon as
// a line feed has arrived, never waiting for more input than that. A line too big for the
// memory there is is skipped whole, as if it had not been sent.
bool nextline(reader& r, const char*& s, size_t& n);
