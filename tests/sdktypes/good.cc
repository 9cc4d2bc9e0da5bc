// Well-typed uses of the platform's declarations: must compile against the SDK and the stand-in.
#include "platform/quartz.h"

void good(CGEventRef e, CGEventSourceRef s) {
    CGEventSetType(e, kCGEventKeyDown);
    // CGEventFlags stays a plain integer: masks combine, and integers convert, without casts.
    CGEventSetFlags(e, kCGEventFlagMaskShift | kCGEventFlagMaskCommand | 1);
    CGPoint p = {1.5, 2};
    CGFloat* x = &p.x;
    *x = 3;
    CFRelease(CGEventCreateMouseEvent(s, kCGEventMouseMoved, p, kCGMouseButtonLeft));
    CGEventPost(kCGHIDEventTap, e);
    CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
    // Not const in the SDK.
    CFStringRef* prompt = &kAXTrustedCheckOptionPrompt;
    (void)prompt;
}
