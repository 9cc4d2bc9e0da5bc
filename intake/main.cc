#include "dispatch.h"

// Arguments are ignored: the program is driven by its input alone.
int main() {
    startup();
    run(0);
    return 0;
}
