// Talking to tests/x11_recorder.cc, started as a helper on the display DISPLAY names.
#pragma once

#include "tests/spawn.h"

#include <string>
#include <vector>

// Asks the recorder for what it has seen since it was last asked and appends it to out, a line
// each; false when it stopped answering before it said all of it.
bool synced(helper& rec, std::vector<std::string>& out);
