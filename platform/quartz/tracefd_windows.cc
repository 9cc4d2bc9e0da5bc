#include "platform/quartz/tracefd.h"

#include <cstdint>
#include <cstdlib>
#include <io.h>

static void overlook(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

// Windows has no descriptor 3 of its own making: the C runtime has one only when the parent
// passed it through the runtime's own hand-over at process creation. Without one there is no
// trace, as on other systems when descriptor 3 is closed. Asked about a descriptor that is not
// open, the runtime calls its invalid-parameter handler, which by default ends the process:
// one that does nothing stands in while it is asked.
int traceprobe() {
    _invalid_parameter_handler was = _set_invalid_parameter_handler(overlook);
    intptr_t h = _get_osfhandle(3);
    _set_invalid_parameter_handler(was);
    return h == -1 ? -1 : 3;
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
