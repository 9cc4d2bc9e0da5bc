#include "platform/nap.h"
#include "platform/post.h"

// The system types any text the events carry: nothing to prepare.
void plantext(const UniChar*, size_t) {}

// Events posted to the system change nothing that outlives the program.
void letgo() {}
// The system needs nothing done ahead of the next character.
void pausing() {}
