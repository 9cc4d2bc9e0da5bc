#include "platform/stop.h"

#include "platform/post.h"

#include <csignal>
#include <cstdlib>
#include <windows.h>

// A console's Ctrl+C, Ctrl+Break or closing reaches the program on a thread of the system's
// own, which must leave delivery alone: it records the stop and cancels the main thread's
// blocked read, which ends the read loop as the end of input does; the main thread then stops
// as it does on every system. A pause ends the text at the next character by the same record.
static volatile LONG stopsig;
static HANDLE mainthread;
// What a console process killed by Ctrl+C exits with.
static const UINT ctrlcstatus = 0xC000013A;

static BOOL WINAPI heard(DWORD what) {
    if (what != CTRL_C_EVENT && what != CTRL_BREAK_EVENT && what != CTRL_CLOSE_EVENT) return FALSE;
    InterlockedCompareExchange(&stopsig, what == CTRL_BREAK_EVENT ? SIGBREAK : SIGINT, 0);
    if (mainthread) CancelSynchronousIo(mainthread);
    // The process ends when this returns after a close: the main thread gets a moment first.
    if (what == CTRL_CLOSE_EVENT) Sleep(2000);
    return TRUE;
}

void keepfds() {}

void catchstops() {
    if (mainthread) return;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainthread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(heard, TRUE);
}

int stopfd() {
    return -1;
}

int wakefor(int) {
    return -1;
}

void heedstop() {
    if (stopsig) quit((int)stopsig);
}

void quit(int sig) {
    letgo();
    if (!sig) exit(0);
    ExitProcess(ctrlcstatus);
}
