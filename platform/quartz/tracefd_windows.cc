#include "platform/quartz/tracefd.h"

#include <io.h>

// Windows has no descriptor 3 of its own making: the C runtime has one only when the parent
// passed it through the runtime's own hand-over at process creation. Without one there is no
// trace, as on other systems when descriptor 3 is closed.
int traceprobe() {
    return _get_osfhandle(3) == -1 ? -1 : 3;
}

bool tracewrite(int fd, const char* s, size_t len) {
    size_t done = 0;
    while (done < len) {
        size_t want = len - done;
        int n = _write(fd, s + done, (unsigned)(want > 65536 ? 65536 : want));
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}
