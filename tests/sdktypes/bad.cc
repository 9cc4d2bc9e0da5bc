// Each BAD_n is a use the SDK's C++ rejects: a bare integer where it wants one of its enum types.
#include "platform/quartz.h"

#include <cstdint>

void bad(CGEventRef e, uint32_t u) {
    (void)e;
    (void)u;
#if BAD == 1
    CGEventSetType(e, 12);
#elif BAD == 2
    CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{0, 0}, u);
#elif BAD == 3
    CGEventSourceCreate(1);
#elif BAD == 4
    CGEventPost(0, e);
#elif BAD == 5
    CGEventCreateScrollWheelEvent2(nullptr, 1, 1, 0, 0, 0);
#elif BAD == 6
    CGEventType t = u;
    (void)t;
#endif
}
