// Extended grapheme clusters (user-perceived characters) of a line's bytes.
#pragma once

#include <cstddef>

// Returns the end of the cluster that starts at byte i of s (i < n): always past i, at most n.
// A byte that starts no well-formed UTF-8 sequence is taken as one character of its own, with
// the break properties of U+FFFD, so that any bytes at all can be walked.
size_t cluster(const char* s, size_t n, size_t i);
