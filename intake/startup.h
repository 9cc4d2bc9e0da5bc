// The program's start-up.
#pragma once

// The start-up steps: descriptors 0 to 3 kept in their places and the stopping signals caught
// before anything can open a descriptor, then the program-wide state (the event source
// first), then the trust request.
void startup();
