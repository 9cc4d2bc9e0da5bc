// Splitting a line into tokens.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The tokens of one line, viewing the line's own bytes.
typedef std::vector<std::string_view> toks;

// Fills out with the line's tokens, in order: the runs between characters that are a lone
// space. A space that is part of a larger character (a combining mark after it, say) belongs
// to its token; every other byte, tab, CR, NUL and invalid UTF-8 included, is a token byte.
// Stops after max tokens: a line's later tokens are never read by any command.
void tokenize(const char* s, size_t n, toks& out, size_t max = (size_t)-1);
