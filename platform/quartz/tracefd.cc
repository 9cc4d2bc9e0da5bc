#include "platform/quartz/tracefd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

int traceprobe() {
    int fl = fcntl(3, F_GETFL);
    bool writable = fl != -1 && ((fl & O_ACCMODE) == O_WRONLY || (fl & O_ACCMODE) == O_RDWR);
    // A reader that goes away must not take the program with it; a failed write ends the trace.
    if (writable) signal(SIGPIPE, SIG_IGN);
    return writable ? 3 : -1;
}

bool tracewrite(int fd, const char* s, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, s + done, len - done);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            // A reader that set the pipe non-blocking is slow, not gone.
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}
