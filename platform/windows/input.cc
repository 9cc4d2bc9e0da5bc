#include "platform/input.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

static void shrug(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

// The runtime's text mode would end the input at a 0x1A byte and rewrite CR LF; the reader
// sees the bytes as sent, as on every system, and drops a CR before a line feed itself. A
// program started with no standard input has no descriptor 0, and the runtime's default answer
// to a call on one is to end the process: calls on it fail instead, which ends the input.
static bool binary(int fd) {
    _set_invalid_parameter_handler(shrug);
    _setmode(fd, _O_BINARY);
    return true;
}

// There is no wake descriptor on Windows: a console's stop cancels the blocked read instead
// (platform/windows/stop.cc), which ends it as the end of input does.
long readsome(int fd, int, char* buf, size_t n) {
    static bool once = binary(fd);
    (void)once;
    // A console read of a large buffer can fail outright on older systems; a line typed there
    // is short anyway.
    if (n > 16384 && _isatty(fd)) n = 16384;
    // A pipe's writer closing, NUL and a console's Ctrl+Z line all read as 0: the end.
    int got = _read(fd, buf, (unsigned)(n > 65536 ? 65536 : n));
    return got > 0 ? (long)got : 0;
}
