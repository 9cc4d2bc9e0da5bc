// What each platform part of the recorder provides, and what it is given.
#pragma once

#include <atomic>
#include <string>

// Why recording stops: set by the stopping signals, the end of standard input or the stop key.
enum stopwhy { going, bysignal, byinput, bykey };
extern std::atomic<int> stopping;
// The macOS virtual key code whose press ends the recording, or -1.
extern int stopkey;

// Records until stopping is set or the display fails, handing each event to seen() and
// writing what settles through emit(); returns the exit status: 0 when stopped, 1 when the
// display could not be watched or was lost (a message on standard error says which), 2 where
// the system gives no view of global input.
int observe();

// Writes the recording's first line, a comment saying what is recorded, once the platform
// part sees events.
void announce(const std::string& what);

// Writes what has settled, or everything when final, to standard output; false once standard
// output refuses it.
bool emit(bool final);
