#include "intake/loop.h"

#include "intake/commands.h"
#include "intake/reader.h"
#include "platform/stop.h"

#include <fcntl.h>

void readloop(int fd) {
    reader r;
    r.fd = fd;
    // A descriptor open for writing alone is never reported readable, while reading it fails
    // at once, which ends the input: only that read is left for it.
    int fl = fcntl(fd, F_GETFL);
    r.wake = fl != -1 && (fl & O_ACCMODE) == O_WRONLY ? -1 : stopfd();
    const char* s;
    size_t n;
    while (nextline(r, s, n)) handle(s, n);
    heedstop();
}
