// shell32.dll that refuses to load, as a damaged or missing one would.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    return reason != DLL_PROCESS_ATTACH;
}
