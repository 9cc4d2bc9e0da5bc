#include "platform/click.h"

#include "platform/clock.h"
#include "platform/quartz.h"

#include <cmath>

// The double-click speed the user picks in System Settings is kept, in seconds, in the global
// preferences; the key is absent until the user moves the setting off its default.
static int64_t readinterval() {
    CFPropertyListRef v = CFPreferencesCopyAppValue(CFSTR("com.apple.mouse.doubleClickThreshold"),
                                                    kCFPreferencesAnyApplication);
    double s = 0;
    if (v && CFGetTypeID(v) == CFNumberGetTypeID())
        CFNumberGetValue((CFNumberRef)v, kCFNumberDoubleType, &s);
    // `defaults write` without a type stores the number as a string.
    if (v && CFGetTypeID(v) == CFStringGetTypeID()) s = CFStringGetDoubleValue((CFStringRef)v);
    if (v) CFRelease(v);
    // The setting spans a fraction of a second to a few seconds; anything else was written by
    // hand and is not taken as the user's interval.
    if (!std::isfinite(s) || s <= 0 || s > 10) s = 0.5;
    return (int64_t)(s * 1e9);
}

int64_t clickinterval() {
    // Read once: a press must not wait on the preferences system.
    static const int64_t ns = readinterval();
    return ns;
}

int64_t clicknow() {
    return nsnow();
}
