#include "intake/loop.h"

#include "intake/commands.h"
#include "intake/reader.h"
#include "platform/stop.h"

void readloop(int fd) {
    reader r;
    r.fd = fd;
    r.wake = wakefor(fd);
    const char* s;
    size_t n;
    while (nextline(r, s, n)) handle(s, n);
    heedstop();
}
