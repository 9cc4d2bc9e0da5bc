#include "intake/loop.h"

#include "intake/commands.h"
#include "intake/reader.h"

void readloop(int fd) {
    reader r;
    r.fd = fd;
    const char* s;
    size_t n;
    while (nextline(r, s, n)) handle(s, n);
}
