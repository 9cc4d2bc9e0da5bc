#include "record/shape.h"
#include "record/actions.h"
#include "record/lines.h"

#include <algorithm>
#include <vector>

shaping shape;

static std::vector<rawev> queued;
static int64_t lastarrived;
// Keys and buttons down among the queued events; the events are not shaped while any is,
// since what a press becomes depends on what comes before its release.
static std::vector<int> downkeys, downbuttons;

static void track(std::vector<int>& v, int what, bool down) {
    auto at = std::find(v.begin(), v.end(), what);
    if (down && at == v.end()) v.push_back(what);
    if (!down && at != v.end()) v.erase(at);
}

void seen(const rawev& e, int64_t arrived) {
    queued.push_back(e);
    lastarrived = arrived;
    if (e.kind == rkeydown || e.kind == rkeyup) track(downkeys, e.code, e.kind == rkeydown);
    if ((e.kind == rpress || e.kind == rrelease) && e.button <= 3)
        track(downbuttons, e.button, e.kind == rpress);
}

// A click, as a press and a release of one button at one place with nothing between and
// within the click gap (a longer press is held, as it was), and further clicks within the
// gap counted into it, three at most.
static bool clicked(std::vector<action>& out, const action& a) {
    if (a.kind != aup || out.empty()) return false;
    action& p = out.back();
    if (p.kind != adown || p.button != a.button || p.x != a.x || p.y != a.y) return false;
    if (a.ms - p.ms > clickgap) return false;
    p.kind = aclick;
    if (out.size() < 2) return true;
    action& q = out[out.size() - 2];
    if (q.kind == aclick && q.button == p.button && q.x == p.x && q.y == p.y && q.count < 3 &&
        p.ms - q.last <= clickgap) {
        q.count++;
        q.last = p.ms;
        out.pop_back();
    }
    return true;
}

static bool joined(action& p, const action& a) {
    if (p.kind == atype && a.kind == atype && a.ms - p.last <= typegap) {
        p.text += a.text;
    } else if (p.kind == awheel && a.kind == awheel && p.button == a.button &&
               a.ms - p.last <= scrollgap) {
        p.count++;
    } else if (p.kind == amove && a.kind == amove && a.ms - p.ms <= shape.coalesce) {
        // The later move stands for both, at its own time.
        p = a;
        return true;
    } else {
        return false;
    }
    p.last = a.ms;
    return true;
}

static std::vector<action> merged(const std::vector<action>& in) {
    std::vector<action> out;
    for (action a : in) {
        a.last = a.ms;
        if (clicked(out, a)) continue;
        if (!out.empty() && joined(out.back(), a)) continue;
        out.push_back(a);
    }
    return out;
}

void settle(int64_t now, bool final, std::string& out) {
    if (queued.empty()) return;
    if (!final) {
        int64_t quiet = std::max({clickgap, typegap, scrollgap, shape.coalesce}) + 100;
        if (!downkeys.empty() || !downbuttons.empty()) return;
        if (now - lastarrived <= quiet * 1000000) return;
    }
    for (const action& a : merged(actions(queued))) writeline(a, out);
    queued.clear();
    downkeys.clear();
    downbuttons.clear();
}
