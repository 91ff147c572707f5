// file_holder FILE SHARE MILLISECONDS [FROM]: holds FILE open as another program would (an
// antivirus scanner, a search indexer), letting others do nothing (SHARE none) or only read it
// (read). In its working folder it makes `holding` once it holds the file (or `failed`), lets go
// MILLISECONDS after a file FROM appears there (after it holds the file, without FROM), or as soon as
// a file `release` appears, and then makes `released`.
//
// file_holder --new PREFIX SHARE: as a scanner does with new files, opens every file of its working
// folder whose name starts with PREFIX as soon as it can, and holds each until a file `release`
// appears (a minute at most). It makes `holding` once it watches, writes the name of each file it
// held into `held`, a line each, and then makes `released`.
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

namespace {

void make_flag(const wchar_t* name) {
    CloseHandle(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool is_there(const wchar_t* name) { return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES; }

int grab_new_files(const std::wstring& prefix, DWORD share) {
    std::set<std::wstring> held;
    std::vector<HANDLE> handles;
    std::string names;
    make_flag(L"holding");
    const ULONGLONG start = GetTickCount64();
    while (!is_there(L"release") && GetTickCount64() - start < 60000) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (held.contains(found.cFileName)) continue;
                HANDLE file = CreateFileW(found.cFileName, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file == INVALID_HANDLE_VALUE) continue;
                handles.push_back(file);
                held.insert(found.cFileName);
                for (const wchar_t* c = found.cFileName; *c != L'\0'; ++c) names += static_cast<char>(*c);
                names += '\n';
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        Sleep(1);
    }
    for (HANDLE file : handles) CloseHandle(file);
    HANDLE list = CreateFileW(L"held", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(list, names.data(), static_cast<DWORD>(names.size()), &written, nullptr);
    CloseHandle(list);
    make_flag(L"released");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wcscmp(argv[1], L"--new") == 0) {
        return grab_new_files(argv[2], std::wcscmp(argv[3], L"read") == 0 ? FILE_SHARE_READ : 0);
    }
    if (argc != 4 && argc != 5) return 2;
    const DWORD share = std::wcscmp(argv[2], L"read") == 0 ? FILE_SHARE_READ : 0;
    const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        make_flag(L"failed");
        return 1;
    }
    make_flag(L"holding");
    // FROM is waited for a minute at most.
    ULONGLONG start = GetTickCount64();
    if (argc == 5) {
        while (!is_there(argv[4]) && !is_there(L"release") && GetTickCount64() - start < 60000) Sleep(2);
        start = GetTickCount64();
    }
    while (GetTickCount64() - start < hold && !is_there(L"release")) Sleep(10);
    CloseHandle(file);
    make_flag(L"released");
    return 0;
}
