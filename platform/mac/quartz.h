// The platform calls the program makes, from the macOS frameworks themselves.
#pragma once

#include <ApplicationServices/ApplicationServices.h>
