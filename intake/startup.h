// The program's start-up.
#pragma once

// The start-up steps: the program-wide state (the event source first), then the trust request.
void startup();
