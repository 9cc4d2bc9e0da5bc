#include "platform/click.h"

// No preference of the user's to read here: the interval most desktops default to.
int64_t clickinterval() {
    return 500000000;
}
