// Reading standard input (or any descriptor) one line at a time.
#pragma once

#include <cstddef>
#include <string>

struct reader {
    int fd = 0;
    std::string buf;  // bytes read and not yet handed out
    size_t start = 0; // where the next line begins in buf
    size_t seen = 0;  // bytes of buf from start on already searched for a line feed
    bool ended = false;
};

// Returns the next line through s and n, without its line feed (a CR before the line feed goes
// too); the bytes stay valid until the next call. A last line without a line feed is returned
// as it is. Returns false once the input has ended or can no longer be read. Returns as soon as
// a line feed has arrived, never waiting for more input than that.
bool nextline(reader& r, const char*& s, size_t& n);
