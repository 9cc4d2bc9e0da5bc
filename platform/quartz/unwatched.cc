// The program's side of the seams in platform/quartz/watch.h, the typing pause and the click
// clock: nothing watches, nothing fails, and clicks are timed on the monotonic clock.
#include "platform/click.h"
#include "platform/clock.h"
#include "platform/nap.h"
#include "platform/quartz/watch.h"

bool refusing() {
    return false;
}
void counted(long) {}
bool watching() {
    return false;
}
void watchpost(const qevent&, CGEventTapLocation, int64_t) {}
void napped(long) {}
int64_t clicknow() {
    return nsnow();
}
