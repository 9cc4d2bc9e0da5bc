#include "intake/loop.h"
#include "intake/startup.h"
#include "platform/stop.h"

// Arguments are ignored: the program is driven by its input alone.
int main() {
    startup();
    readloop(0);
    quit(0);
}
