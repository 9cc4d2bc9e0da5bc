#include "platform/x11/x11.h"

#include <fcntl.h>
#include <unistd.h>

// Standard error while a connection is made, put aside; -1 when it is in its place.
static int unheard = -1;

void xhush() {
    unheard = fcntl(2, F_DUPFD_CLOEXEC, 4);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != 2) dup2(null, 2);
    if (null > 2) close(null);
}

void xunhush() {
    if (unheard < 0) return;
    dup2(unheard, 2);
    close(unheard);
    unheard = -1;
}
