// The program's read loop.
#pragma once

// Reads lines from fd until its input ends, handling each as soon as it has arrived.
void readloop(int fd);
