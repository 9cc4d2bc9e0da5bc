// The program's read loop.
#pragma once

// Reads lines from fd until its input ends, handling each as soon as it has arrived; a
// stopping signal ends the program from here, between two lines, or within a text's pause.
void readloop(int fd);
