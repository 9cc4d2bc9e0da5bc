// The delivery backends that the chooser picks from at run time. A backend this build lacks
// is stood in for by one that never connects.
#pragma once

#include "platform/standin/standin.h"

// Each returns whether it reached its display server and will take posted events; tried once.
bool wlattach();
bool xattach();
// Hand a posted event to the display server; events go nowhere once the connection is lost.
void wldeliver(const standin_event& ev, CGEventTapLocation tap);
void xdeliver(const standin_event& ev, CGEventTapLocation tap);
// Where the X pointer is; (0, 0) without an X display (Wayland lets no client read it).
CGPoint xpointerat();
