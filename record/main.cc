// inputsynth-record: writes what the pointer and keyboard do as a script that replays it.
#include "platform/clock.h"
#include "record/names.h"
#include "record/shape.h"
#include "record/watch.h"
#include "text/numbers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

std::atomic<int> stopping{going};
int stopkey = -1;

static const char usage[] =
    "usage: inputsynth-record [--protocol] [--no-moves] [--coalesce MS] [--sleep-scale F]\n"
    "                         [--no-sleeps] [--stop-key KEY]\n";

static void onsignal(int) {
    stopping = bysignal;
}

// The end of standard input stops the recording; a reader of its own waits for it.
static void readin() {
    char buf[256];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    int was = going;
    stopping.compare_exchange_strong(was, byinput);
}

static bool put(const std::string& out) {
    for (size_t at = 0; at < out.size();) {
        ssize_t n = write(1, out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += (size_t)n;
    }
    return true;
}

void announce(const std::string& what) {
    put("# inputsynth-record " INPUTSYNTH_VERSION ", recording " + what + "\n");
}

bool emit(bool final) {
    std::string out;
    settle(nsnow(), final, out);
    return put(out);
}

static bool bad(const char* what, const std::string& value) {
    fprintf(stderr, "inputsynth-record: %s: %s\n%s", what, value.c_str(), usage);
    return false;
}

static bool option(const std::string& o, const std::string& v) {
    if (o == "--coalesce") {
        auto n = parseInt64(v);
        if (!n || *n < 0 || *n > 3600000) return bad("--coalesce takes 0 to 3600000 ms", v);
        shape.coalesce = *n;
    } else if (o == "--sleep-scale") {
        auto f = parseDouble(v);
        if (!f || !(*f >= 0) || *f > 1000) return bad("--sleep-scale takes 0 to 1000", v);
        shape.scale = *f;
    } else {
        stopkey = keynamed(v);
        if (stopkey < 0) return bad("--stop-key takes a key name or code", v);
    }
    return true;
}

// Returns 0 to record, 1 when the program has answered (help, version), 2 for a bad option.
static int options(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string o = argv[i];
        if (o == "--protocol") {
            shape.protocol = true;
        } else if (o == "--no-moves") {
            shape.moves = false;
        } else if (o == "--no-sleeps") {
            shape.scale = 0;
        } else if (o == "--help" || o == "-h") {
            fputs(usage, stdout);
            return 1;
        } else if (o == "--version") {
            puts("inputsynth-record " INPUTSYNTH_VERSION);
            return 1;
        } else if (o == "--coalesce" || o == "--sleep-scale" || o == "--stop-key") {
            if (i + 1 == argc) return bad("a value is missing after", o), 2;
            if (!option(o, argv[++i])) return 2;
        } else {
            return bad("unknown option", o), 2;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    if (int o = options(argc, argv)) return o == 1 ? 0 : 2;
    // A second signal ends the program as it would have: a display that no longer answers
    // cannot hold it.
    struct sigaction sa = {};
    sa.sa_handler = onsignal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A reader that goes away ends the recording through a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    std::thread(readin).detach();
    int status = observe();
    if (!emit(true)) {
        fprintf(stderr, "inputsynth-record: cannot write the recording: %s\n", strerror(errno));
        return 1;
    }
    return status;
}
