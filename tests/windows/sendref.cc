// The benchmarks' reference: SendInput in a loop, with no input to read and nothing to parse.
//
//   sendref type N    types N characters, each a KEYEVENTF_UNICODE down and up in one call,
//                     then 4000 us on a high-resolution timer and the clock, as the program does
//   sendref move N    N absolute moves across the desktop, as fast as SendInput takes them
#include <windows.h>

#include <cstdlib>
#include <cstring>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static LONGLONG now100ns() {
    static LARGE_INTEGER rate = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart / rate.QuadPart * 10000000 +
           c.QuadPart % rate.QuadPart * 10000000 / rate.QuadPart;
}

static void pause4ms(HANDLE timer) {
    LONGLONG end = now100ns() + 40000;
    LARGE_INTEGER due;
    due.QuadPart = -(40000 - 5000);
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    while (now100ns() < end) {
    }
}

static INPUT unit(WORD u, DWORD up) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wScan = u;
    i.ki.dwFlags = KEYEVENTF_UNICODE | up;
    return i;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    long n = strtol(argv[2], nullptr, 10);
    if (!strcmp(argv[1], "type")) {
        HANDLE timer = CreateWaitableTimerExW(
            nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        for (long i = 0; i < n; i++) {
            INPUT in[2] = {unit('a', 0), unit('a', KEYEVENTF_KEYUP)};
            SendInput(2, in, sizeof(INPUT));
            pause4ms(timer);
        }
        return 0;
    }
    SetProcessDPIAware();
    int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (long i = 0; i < n; i++) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        in.mi.dx = (LONG)(((i % w) + 0.5) * 65536.0 / w);
        in.mi.dy = (LONG)((((i / w) % h) + 0.5) * 65536.0 / h);
        SendInput(1, &in, sizeof(INPUT));
    }
    return 0;
}
