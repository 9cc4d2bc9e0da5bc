// The framework header of the macOS compile check: the Quartz model's declarations, which mirror
// the SDK's for C++ (typed enumerations, CGFloat, const-ness), in the SDK's place. Code that
// compiles against these but not against the SDK is a fault of the model's header.
#pragma once

#include "platform/quartz/api.h"
