// The names the script runner knows keys by, for the keys of the key table.
#pragma once

#include <string_view>

// Returns the runner's name of a macOS virtual key code (lower case, one that the clients
// resolve to that code), or null for a code without one.
const char* keyname(int code);
// Returns the code of a key by any name keyname gives, in any case and with or without "_",
// "-" and spaces, or else by its number (0 to 65535: "1" is the key 1, not code 1); -1 for
// neither.
int keynamed(std::string_view name);
