/* A small DLL for the loader's tests under Wine: no C runtime, imports
 * from kernel32 by name and from korvan_probe_target.dll by ordinal, a
 * table of function addresses (so it carries base relocations on both
 * widths) and an entry point that reports to the test
 * through the environment: it appends 'A' for process attach, 'D' for
 * detach and '!' when the module handle is not 0, and refuses to attach
 * while KORVAN_PROBE_REFUSE is set. */
#include <windows.h>

__declspec(dllimport) int ProbeSeven(void);

static int attached;
static const char greeting[] = "mapped from memory";

static int twice(int x) { return 2 * x; }
static int thrice(int x) { return 3 * x; }
static int (*const table[2])(int) = {twice, thrice};
static const char* const greetingAddress = greeting;

static void note(char event) {
    char events[64];
    DWORD length = GetEnvironmentVariableA("KORVAN_PROBE_EVENTS", events, sizeof events - 1);
    if (length >= sizeof events - 1) length = 0;
    events[length] = event;
    events[length + 1] = 0;
    SetEnvironmentVariableA("KORVAN_PROBE_EVENTS", events);
}

BOOL WINAPI DllMainCRTStartup(HINSTANCE module, DWORD reason, LPVOID reserved) {
    char value[4];
    (void)reserved;
    if (module != NULL) note('!');
    if (reason == DLL_PROCESS_ATTACH) {
        note('A');
        if (GetEnvironmentVariableA("KORVAN_PROBE_REFUSE", value, sizeof value) > 0) return FALSE;
        attached = 1;
    } else if (reason == DLL_PROCESS_DETACH) {
        note('D');
    }
    return TRUE;
}

__declspec(dllexport) int WINAPI ProbeAdd(int a, int b) { return a + b; }

__declspec(dllexport) int ProbeThroughTable(int index, int x) { return table[index & 1](x); }

__declspec(dllexport) const char* ProbeGreeting(void) { return greetingAddress; }

__declspec(dllexport) int ProbeAttached(void) { return attached; }

__declspec(dllexport) int ProbeByOrdinal(void) { return 6 * ProbeSeven(); }
