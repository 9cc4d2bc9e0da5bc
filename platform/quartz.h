// The platform's declarations, on every system: the macOS frameworks themselves there, and the
// stand-in's declarations of the same names and C++ types everywhere else.
#pragma once

#ifdef __APPLE__
#include <ApplicationServices/ApplicationServices.h>
#else
#include "platform/quartz/api.h"
#endif
