/* A DLL that the probe imports from by ordinal only (see probe_target.def):
 * the in-memory loader must bind it through GetProcAddress with the
 * ordinal. This one is loaded by Windows itself, from beside the test. */
#include <windows.h>

BOOL WINAPI DllMainCRTStartup(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return TRUE;
}

int ProbeSeven(void) { return 7; }
