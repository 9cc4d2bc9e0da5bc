#include "intake/loop.h"
#include "intake/startup.h"

// Arguments are ignored: the program is driven by its input alone.
int main() {
    startup();
    readloop(0);
    return 0;
}
