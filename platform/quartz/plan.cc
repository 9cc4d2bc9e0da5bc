#include "platform/nap.h"
#include "platform/post.h"
#include "platform/quartz/outlet.h"

void plantext(const UniChar* units, size_t n) {
    prepare(codepoints(units, n));
}

void letgo() {
    detach();
}

void pausing() {
    meanwhile();
}
