// shell32.dll whose IsUserAnAdmin says yes, and first makes a file `asked` in the working folder: a
// sign for a test that the tool has begun its run, and is about to open its files.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI IsUserAnAdmin() {
    CloseHandle(CreateFileW(L"asked", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return TRUE;
}
