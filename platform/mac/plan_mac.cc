#include "platform/nap.h"
#include "platform/post.h"

// The system types any text the events carry: nothing to prepare.
void plantext(const UniChar*, size_t) {}

// The system needs nothing done ahead of the next character.
void pausing() {}
