// Strict Base64 (RFC 4648's standard alphabet).
#pragma once

#include <string>
#include <string_view>

// Decodes s into out and returns true, or returns false (out then undefined) unless s is
// canonical: a length that is a multiple of four, only alphabet characters, and at most two
// "=" that stand only at the very end. White space, line breaks and the URL-safe alphabet fail.
bool unbase64(std::string_view s, std::string& out);

// The standard Base64 form of s, padded with "=": what unbase64 decodes back to s.
std::string tobase64(std::string_view s);
