#include "platform/post.h"

// The system types any text the events carry: nothing to prepare.
void plantext(const UniChar*, size_t) {}

// Events posted to the system change nothing that outlives the program.
void letgo() {}
