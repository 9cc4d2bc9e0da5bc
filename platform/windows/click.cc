#include "platform/click.h"

#include <windows.h>

// The user's own setting, read as the program starts counting clicks; Windows keeps it in
// milliseconds and never gives 0.
int64_t clickinterval() {
    static int64_t ns = (int64_t)GetDoubleClickTime() * 1000000;
    return ns > 0 ? ns : 500000000;
}
