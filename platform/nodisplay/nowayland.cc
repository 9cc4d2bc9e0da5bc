#include "platform/quartz/delivery.h"

// Built without Wayland delivery: there is never a compositor to reach.
extern const backend wlbackend = {};
