// Where tests watch the model and make it fail. The program links platform/quartz/unwatched.cc,
// which watches nothing and never fails; the tests and fuzz targets link their own instead.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstdint>

// True when the creation call being made (an event or a dictionary) is to return null.
bool refusing();
// An event or dictionary was made (+1) or released (-1).
void counted(long change);
// True while posted events are to be handed to watchpost.
bool watching();
// A posted event, at t microseconds on the trace's clock.
void watchpost(const qevent& ev, CGEventTapLocation tap, int64_t t);
