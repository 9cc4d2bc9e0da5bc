#include "tests/watch.h"

#include "platform/click.h"
#include "platform/clock.h"
#include "platform/nap.h"
#include "platform/quartz/trace.h"
#include "platform/quartz/watch.h"

static long live;
static int failing;
static bool recording;
static std::vector<watchentry> posts;
static int64_t frozen = -1;

bool refusing() {
    if (failing <= 0) return false;
    failing--;
    return true;
}

void counted(long change) {
    live += change;
}

bool watching() {
    return recording;
}

void watchpost(const qevent& ev, CGEventTapLocation tap, int64_t t) {
    posts.push_back({ev, tap, false, 0, t});
}

void napped(long us) {
    if (!recording) return;
    watchentry p = {};
    p.pause = true;
    p.us = us;
    p.t = traceclock();
    posts.push_back(p);
}

int64_t clicknow() {
    return frozen >= 0 ? frozen : nsnow();
}

long liveobjects() {
    return live;
}

void failnext(int n) {
    failing = n;
}

void watchposts(bool on) {
    recording = on;
    posts.clear();
}

const std::vector<watchentry>& watched() {
    return posts;
}

void freezeclicks(int64_t ns) {
    frozen = ns;
}
