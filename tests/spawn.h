// Starting programs on pipes, for tests and benchmarks alike: one way to wire a child's
// descriptors, with a streaming runner and line-at-a-time reading built on it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What one of a child's descriptors becomes; any other value is a descriptor of ours, given to
// the child as it is.
const int piped = -2;   // a new pipe whose other end we keep
const int shut = -1;    // closed in the child
const int devnull = -3; // /dev/null, opened for the descriptor's direction
const int asout = -4;   // (standard error only) the same as standard output
const int kept = -5;    // ours, inherited as it stands

struct wiring {
    // argv[0] is a path, or a name looked up on PATH. The default is the program under test.
    std::vector<std::string> argv = {INPUTSYNTH_BIN};
    int in = piped, out = piped, err = piped;
    int trace = piped; // descriptor 3
    // Set O_NONBLOCK on the child's end of an input pipe.
    bool nonblocking = false;
    // In a sanitized build, free memory at once rather than holding it in quarantine, so that
    // the child's peak memory is its own; a plain build ignores this.
    bool noquarantine = false;
    // Options added to the child's ASAN_OPTIONS (name=value, ':' between).
    std::string asan;
    // Variables of the child's environment, each NAME=value, in place of ours of that name.
    std::vector<std::string> env;
    // The child's address space limit in bytes; 0 for none.
    unsigned long long aslimit = 0;
    // The largest file the child may write, in bytes (writes past it fail); 0 for no limit.
    unsigned long long fsizelimit = 0;
};

// A started child: our ends of the pipes wiring asked for, -1 where there is none. Every end
// is close-on-exec, so a later child never holds one open.
struct proc {
    pid_t pid = -1; // -1 when it could not be started
    int in = -1, out = -1, err = -1, trace = -1;
};

// Starts the child with SIGPIPE at its default and no signal blocked, whatever this process
// does with them. Everything the child needs is made before the fork: between the fork and
// the start of the program the child makes only calls that are safe while other threads of
// ours hold locks.
proc start(const wiring& w);
// Closes our ends that are still open, waits for the child and returns its exit status, or
// 128 + the signal that ended it.
int reap(proc& p);

// ---- Streaming: input written and output read together until the child ends ----

struct drive : wiring {
    // Appends the next piece of input to its argument; false once the input is complete.
    std::function<bool(std::string&)> more = [](std::string&) { return false; };
    // Sees each piece of the trace as it arrives; false makes us close our end of the trace.
    std::function<bool(const char*, size_t)> traced = [](const char*, size_t) { return true; };
    // Asked once all input is written: true when the program has handled it all and standard
    // input may be closed (after held has run). By default input is closed at once.
    std::function<bool()> handled = [] { return true; };
    std::function<void(pid_t)> held = [](pid_t) {};
    // Arguments after the program's name.
    std::vector<std::string> args;
};

struct ended {
    std::string out, err;
    int status = -1; // exit status, or 128 + signal number
};

// Runs d to its end. Our writes never block, so a child busy writing its trace is read from
// while input waits.
ended spawn(drive& d);

// ---- Line at a time ----

// Lines read from one of a child's descriptors, with what has arrived past the last of them.
struct inlines {
    int fd = -1;
    std::string buf;
};

// The next line without its line feed; false at the end of input, on an error, or when
// nothing came for ms milliseconds (-1: wait for ever).
bool takeline(inlines& r, std::string& line, int ms = -1);
// Everything that remains until the end of input, including what is buffered; closes fd.
std::string rest(inlines& r);
// Writes all of s, retrying short writes; false when the descriptor refuses it.
bool writeall(int fd, const std::string& s);

// Splits a trace into lines for f, carrying a partial line over from one piece to the next.
struct linesplit {
    std::string part;
    template <typename F> void feed(const char* s, size_t n, F f) {
        part.append(s, n);
        size_t at = 0;
        for (size_t nl; (nl = part.find('\n', at)) != std::string::npos; at = nl + 1)
            f(std::string_view(part).substr(at, nl - at));
        part.erase(0, at);
    }
};

// A trace line without its time field.
std::string_view untimed(std::string_view line);

// The path of the program name on PATH, or "" when there is none.
std::string onpath(const std::string& name);

// The peak resident memory of a running process, in kilobytes, or -1.
long peakkb(pid_t pid);

// ---- Helper programs: a request on standard input, answers a line at a time ----

struct helper {
    proc p;
    inlines out;
};

// Starts argv with pipes on its standard input and output, standard error as err (devnull, or
// asout to read it among the answers) and descriptor 3 closed. p.pid is -1 when it failed.
helper runhelper(const std::vector<std::string>& argv, int err = devnull);
// The helper's next line, or "" after ten seconds of silence or at its end.
std::string heard(helper& h);
// Writes text to the helper's input; false when it is gone.
bool say(helper& h, const std::string& text);
// Closes the helper's input and waits for it to end; returns its exit status. left, when
// given, gets what it wrote that no heard took.
int endhelper(helper& h, std::string* left = nullptr);
// Closes our ends and asks the helper to end with SIGTERM, killing it after five seconds;
// does nothing for one that never started.
void stophelper(helper& h);
