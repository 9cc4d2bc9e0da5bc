// Delivery to the Windows desktop through SendInput.
#include "platform/windows/windows.h"

#include <windows.h>

#include <cmath>
#include <vector>

// Wheel notches for one event beyond this are dropped, as on X11: a delta near 2^31 names no
// scrolling anyone wants.
static const long notchcap = 1000;
// The most notches one wheel input can carry: the delta reaches windows as a 16-bit value.
static const long notchesper = 32767 / WHEEL_DELTA;

// Where the last pointer event put the pointer; wheel events go there too.
static bool placed;
static CGPoint last;

// The DPI awareness that makes pixels the display's own, not a scaled view of them; the call
// exists from Windows 10 1703 on, the older one since Vista.
static void awaken() {
    typedef BOOL(WINAPI * setter)(HANDLE);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    FARPROC p = user ? GetProcAddress(user, "SetProcessDpiAwarenessContext") : nullptr;
    if (p && ((setter)(void*)p)((HANDLE)-4)) return; // per-monitor, version 2
    SetProcessDPIAware();
}

static bool winstart() {
    awaken();
    return true;
}

static bool winpointer(CGPoint& at) {
    POINT p;
    if (!GetCursorPos(&p)) return false;
    at = CGPoint{(double)p.x, (double)p.y};
    return true;
}

// One coordinate on the 0..65535 scale of the virtual desktop, at the centre of the nearest
// pixel inside it; false for a coordinate that names no place.
static bool scaled(double v, int origin, int size, LONG& out) {
    if (!std::isfinite(v) || size <= 0) return false;
    double p = (double)std::lround(std::fmin(std::fmax(v - origin, 0.0), (double)(size - 1)));
    out = (LONG)((p + 0.5) * 65536.0 / size);
    return true;
}

// The virtual desktop's place and size, read again when the last reading is older than this:
// four metrics calls a move cost a steady stream of moves more than the moves themselves, and
// a display added or removed is seen within this.
static const ULONGLONG deskage = 100; // milliseconds
static ULONGLONG deskread;
static int desk[4]; // left, top, width, height

static const int* desktop() {
    ULONGLONG now = GetTickCount64();
    if (deskread && now - deskread < deskage) return desk;
    deskread = now ? now : 1;
    desk[0] = GetSystemMetrics(SM_XVIRTUALSCREEN);
    desk[1] = GetSystemMetrics(SM_YVIRTUALSCREEN);
    desk[2] = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    desk[3] = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return desk;
}

// An absolute move to at, through in; false when at names no place.
static bool moveto(CGPoint at, INPUT& in) {
    const int* d = desktop();
    in = INPUT{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return scaled(at.x, d[0], d[2], in.mi.dx) && scaled(at.y, d[1], d[3], in.mi.dy);
}

static DWORD buttonflag(CGEventType type) {
    switch (type) {
    case kCGEventLeftMouseDown:
        return MOUSEEVENTF_LEFTDOWN;
    case kCGEventLeftMouseUp:
        return MOUSEEVENTF_LEFTUP;
    case kCGEventRightMouseDown:
        return MOUSEEVENTF_RIGHTDOWN;
    case kCGEventRightMouseUp:
        return MOUSEEVENTF_RIGHTUP;
    case kCGEventOtherMouseDown:
        return MOUSEEVENTF_MIDDLEDOWN;
    case kCGEventOtherMouseUp:
        return MOUSEEVENTF_MIDDLEUP;
    default:
        return 0;
    }
}

// A press or release carries its own move, in the same call: a driver that keeps the
// pointer's place apart from the desktop's (Wine's X11 one) would press at a stale place.
static void winmouse(const qevent& ev) {
    INPUT in[2];
    UINT n = 0;
    if (moveto(ev.loc, in[0])) {
        n++;
        placed = true;
        last = ev.loc;
    }
    DWORD b = buttonflag(ev.type);
    if (b) {
        in[n] = INPUT{};
        in[n].type = INPUT_MOUSE;
        in[n].mi.dwFlags = b;
        n++;
    }
    if (n) SendInput(n, in, sizeof(INPUT));
}

// d notches on one wheel; flag says which. Windows counts up and right as positive.
static void notches(std::vector<INPUT>& in, DWORD flag, long d) {
    long left = std::labs(d) > notchcap ? notchcap : std::labs(d);
    while (left > 0) {
        long k = left > notchesper ? notchesper : left;
        INPUT i = {};
        i.type = INPUT_MOUSE;
        i.mi.dwFlags = flag;
        i.mi.mouseData = (DWORD)(LONG)((d > 0 ? k : -k) * WHEEL_DELTA);
        in.push_back(i);
        left -= k;
    }
}

// A positive delta scrolls up or left, as on macOS; Windows scrolls left for a negative
// horizontal delta, so that one goes out negated.
static void winwheel(const qevent& ev) {
    // A pixel delta has no count of notches; the program scrolls by lines only.
    if (ev.unit != kCGScrollEventUnitLine) return;
    std::vector<INPUT> in(1);
    if (!(placed && moveto(last, in[0]))) in.clear();
    size_t moves = in.size();
    if (ev.wheels >= 1) notches(in, MOUSEEVENTF_WHEEL, ev.d[0]);
    if (ev.wheels >= 2) notches(in, MOUSEEVENTF_HWHEEL, -(long)ev.d[1]);
    if (in.size() > moves) SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
}

static INPUT keyinput(WORD vk, WORD scan, DWORD flags) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = scan;
    i.ki.dwFlags = flags;
    return i;
}

static void winkeyevent(const qevent& ev) {
    bool down = ev.type == kCGEventFlagsChanged ? ev.down : ev.type == kCGEventKeyDown;
    winkey k;
    if (!winkeyof(ev.code, k)) return;
    DWORD flags = (k.ext ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP);
    INPUT i = keyinput(k.vk, k.scan, flags);
    SendInput(1, &i, sizeof(INPUT));
}

// A character's units go out on its key-down, each pressed and released, in one call, so that
// nothing another program sends lands between the halves of a surrogate pair; its key-up,
// which carries the same text, sends nothing.
static void wintype(const qevent& ev) {
    if (!ev.down || ev.text.empty()) return;
    std::vector<INPUT> in;
    for (UniChar u : ev.text) {
        in.push_back(keyinput(0, u, KEYEVENTF_UNICODE));
        in.push_back(keyinput(0, u, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
}

static void windeliver(const qevent& ev, CGEventTapLocation tap) {
    if (tap != kCGHIDEventTap) return;
    switch (ev.kind) {
    case qmouse:
        winmouse(ev);
        break;
    case qscroll:
        winwheel(ev);
        break;
    case qkey:
        if (ev.hastext)
            wintype(ev);
        else
            winkeyevent(ev);
        break;
    case qnull:
        break;
    }
}

// Nothing to undo at the end: delivery changes no setting of the desktop's.
extern const backend winbackend = {winstart, windeliver, nullptr, winpointer, nullptr, nullptr};
