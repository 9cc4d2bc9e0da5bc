#include "platform/quartz/delivery.h"

// Built without X11 delivery: there is never an X server to reach.
extern const backend x11backend = {};
