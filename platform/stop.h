// How the program ends: at the end of its input, or on a stopping signal (SIGHUP, SIGINT,
// SIGTERM), always on the main thread.
#pragma once

// Opens /dev/null on whichever of descriptors 0 to 2 is closed, and holds 3 (read-only, so
// that it carries no trace) when it is closed, so that no descriptor opened later takes one
// of their places. Called first of all.
void keepfds();
// Makes each stopping signal the program's parent has not set to be ignored only record
// itself and make stopfd() readable; the main thread ends the program when it next waits.
// Called once, at start-up.
void catchstops();
// A descriptor that is readable once a stopping signal has come; -1 before catchstops(), and
// on a system that stops otherwise.
int stopfd();
// What a read of fd waits on beside it for a stop: stopfd(), or -1 for a descriptor that is
// never reported readable (one open for writing alone, whose read fails at once and so ends
// the input).
int wakefor(int fd);
// Ends the program as quit() does, by the stopping signal that came; returns at once when none
// has.
void heedstop();
// Undoes what delivery changed on the display, then ends the program: by the signal sig, or
// with status 0 when sig is 0.
[[noreturn]] void quit(int sig);
