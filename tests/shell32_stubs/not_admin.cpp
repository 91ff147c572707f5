// shell32.dll whose IsUserAnAdmin says no.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI IsUserAnAdmin() { return FALSE; }
