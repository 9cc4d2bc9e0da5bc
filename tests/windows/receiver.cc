// What the Windows tests type and click into: a window over the whole desktop filled by an
// EDIT control, with low-level hooks that log every mouse and key event the system takes in.
//
//   receiver.exe LOG TEXT DUMPKEY
//
// LOG gets one line per event, each after the microseconds of the performance counter when it
// was seen (and "ready L T W H" once the window has the focus, with the
// desktop's place and size); a key-down of the virtual key DUMPKEY reaching the EDIT writes
// its text to TEXT as UTF-8, empties it and logs "dumped N". The key's own events are logged
// like any other.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static FILE* logf;
static const char* textpath;
static unsigned dumpkey;
static HWND edit;
static WNDPROC editproc;
static int dumps;

// Microseconds on the performance counter, which the benchmarks take paces from.
static long long stamp() {
    static LARGE_INTEGER rate = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart / rate.QuadPart * 1000000 +
           c.QuadPart % rate.QuadPart * 1000000 / rate.QuadPart;
}

static void logline(const char* s) {
    fprintf(logf, "%lld ", stamp());
    fputs(s, logf);
    fputc('\n', logf);
    fflush(logf);
}

static const char* mousename(WPARAM m) {
    switch (m) {
    case WM_MOUSEMOVE:
        return "move";
    case WM_LBUTTONDOWN:
        return "ldown";
    case WM_LBUTTONUP:
        return "lup";
    case WM_RBUTTONDOWN:
        return "rdown";
    case WM_RBUTTONUP:
        return "rup";
    case WM_MBUTTONDOWN:
        return "mdown";
    case WM_MBUTTONUP:
        return "mup";
    case WM_MOUSEWHEEL:
        return "wheel";
    case WM_MOUSEHWHEEL:
        return "hwheel";
    default:
        return "other";
    }
}

// "mouse NAME X Y DELTA INJECTED": DELTA is the wheel's signed delta, else 0.
static LRESULT CALLBACK mousehook(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION) {
        const MSLLHOOKSTRUCT* m = (const MSLLHOOKSTRUCT*)l;
        int delta = (w == WM_MOUSEWHEEL || w == WM_MOUSEHWHEEL) ? (short)HIWORD(m->mouseData) : 0;
        char s[128];
        snprintf(s, sizeof s, "mouse %s %ld %ld %d %d", mousename(w), m->pt.x, m->pt.y, delta,
                 (m->flags & LLMHF_INJECTED) ? 1 : 0);
        logline(s);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

// "key down|up VK SCAN EXTENDED INJECTED"; for typed text VK is VK_PACKET and SCAN the unit.
static LRESULT CALLBACK keyhook(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT* k = (const KBDLLHOOKSTRUCT*)l;
        char s[128];
        snprintf(s, sizeof s, "key %s %lu %lu %d %d", (k->flags & LLKHF_UP) ? "up" : "down",
                 k->vkCode, k->scanCode, (k->flags & LLKHF_EXTENDED) ? 1 : 0,
                 (k->flags & LLKHF_INJECTED) ? 1 : 0);
        logline(s);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

static void dump() {
    int n = GetWindowTextLengthW(edit);
    std::wstring w((size_t)n + 1, L'\0');
    GetWindowTextW(edit, &w[0], n + 1);
    w.resize((size_t)n);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
    std::string u((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), n, &u[0], bytes, nullptr, nullptr);
    std::string part = std::string(textpath) + ".part";
    FILE* f = fopen(part.c_str(), "wb");
    if (f) {
        fwrite(u.data(), 1, u.size(), f);
        fclose(f);
    }
    MoveFileExA(part.c_str(), textpath, MOVEFILE_REPLACE_EXISTING);
    SetWindowTextW(edit, L"");
    char s[32];
    snprintf(s, sizeof s, "dumped %d", ++dumps);
    logline(s);
}

// The EDIT's own menu on a right click would take the keyboard from it.
static LRESULT CALLBACK editwndproc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CONTEXTMENU) return 0;
    return CallWindowProcW(editproc, h, m, w, l);
}

static LRESULT CALLBACK framewndproc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETFOCUS && edit) SetFocus(edit);
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

static void ready(int x, int y, int w, int h) {
    SetForegroundWindow(GetParent(edit));
    SetFocus(edit);
    char s[96];
    snprintf(s, sizeof s, "ready %d %d %d %d", x, y, w, h);
    logline(s);
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    logf = fopen(argv[1], "wb");
    if (!logf) return 2;
    textpath = argv[2];
    dumpkey = (unsigned)strtoul(argv[3], nullptr, 0);
    SetProcessDPIAware();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = framewndproc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"receiver";
    RegisterClassW(&wc);
    int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HWND frame = CreateWindowExW(WS_EX_TOPMOST, L"receiver", L"receiver", WS_POPUP | WS_VISIBLE, x,
                                 y, w, h, nullptr, nullptr, wc.hInstance, nullptr);
    edit = CreateWindowExW(0, L"EDIT", L"",
                           WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0,
                           0, w, h, frame, nullptr, wc.hInstance, nullptr);
    if (!frame || !edit) return 3;
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    editproc = (WNDPROC)SetWindowLongPtrW(edit, GWLP_WNDPROC, (LONG_PTR)editwndproc);
    HHOOK mh = SetWindowsHookExW(WH_MOUSE_LL, mousehook, wc.hInstance, 0);
    HHOOK kh = SetWindowsHookExW(WH_KEYBOARD_LL, keyhook, wc.hInstance, 0);
    if (!mh || !kh) return 4;
    ready(x, y, w, h);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Input messages arrive in order, so every character sent before the key has been
        // handled by the time its key-down is taken from the queue.
        if (msg.message == WM_KEYDOWN && msg.wParam == dumpkey) {
            dump();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
