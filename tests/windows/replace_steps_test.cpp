// put_in_place with stand-ins for ReplaceFileW that fail as it may: held files, an error that is no
// hold, and the two failures half-way that Microsoft documents, with what each leaves where. Run in
// an empty working folder; prints what went wrong, and nothing when all is well.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <windows.h>

#include "file_io.h"
#include "file_io_windows_steps.h"

namespace fs = std::filesystem;

namespace {

int calls = 0;

BOOL WINAPI replaced(LPCWSTR target, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID) {
    ++calls;
    return ReplaceFileW(target, replacement, backup, flags, nullptr, nullptr);
}

BOOL failing(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI held_three_times(LPCWSTR target, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID) {
    if (calls >= 3) return replaced(target, replacement, backup, flags, nullptr, nullptr);
    ++calls;
    return failing(ERROR_SHARING_VIOLATION);
}

BOOL WINAPI always_held(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ++calls;
    return failing(ERROR_SHARING_VIOLATION);
}

BOOL WINAPI access_denied(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ++calls;
    return failing(ERROR_ACCESS_DENIED);
}

BOOL WINAPI disk_full(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ++calls;
    return failing(ERROR_DISK_FULL);
}

// As documented for ERROR_UNABLE_TO_MOVE_REPLACEMENT given a backup name: both files keep theirs.
BOOL WINAPI nothing_moved(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ++calls;
    return failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
}

// As documented for it without a backup name: the old file no longer exists.
BOOL WINAPI old_removed(LPCWSTR target, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    ++calls;
    DeleteFileW(target);
    return failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
}

// As documented for ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file under the backup name.
BOOL WINAPI old_at_backup(LPCWSTR target, LPCWSTR, LPCWSTR backup, DWORD, LPVOID, LPVOID) {
    ++calls;
    MoveFileExW(target, backup, 0);
    return failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}

// The same, and meanwhile a folder took the destination's name: the new file cannot go there, nor
// the old one back.
BOOL WINAPI old_at_backup_and_a_folder_in_its_place(LPCWSTR target, LPCWSTR, LPCWSTR backup, DWORD, LPVOID, LPVOID) {
    ++calls;
    MoveFileExW(target, backup, 0);
    CreateDirectoryW(target, nullptr);
    return failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}

// The same, and the new file gone as well: only the old one can go back.
BOOL WINAPI old_at_backup_and_new_gone(LPCWSTR target, LPCWSTR replacement, LPCWSTR backup, DWORD, LPVOID, LPVOID) {
    ++calls;
    MoveFileExW(target, backup, 0);
    DeleteFileW(replacement);
    return failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}

// The replace was done, and an error given all the same.
BOOL WINAPI replaced_with_an_error(LPCWSTR target, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID) {
    replaced(target, replacement, backup, flags, nullptr, nullptr);
    return failing(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
}

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path full(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    GetFullPathNameW(name, MAX_PATH, path, nullptr);
    return path;
}

struct Case {
    const char* name;
    ReplaceFileFunction replace;
    bool read_only;
    int calls;  // how often the replace is tried
    DWORD error;  // the failure given, 0 for none
    const char* where;  // what the failure adds: where the texts are
    const char* destination;  // the destination's text after, nullptr where it is a folder
    bool replacement_stays;
    bool backup_stays;
};

}  // namespace

int main() {
    const fs::path target = full(L"dest.yml");
    const fs::path replacement = full(L".uaa-restore.test");
    const fs::path backup = full(L".uaa-restore.test.old");
    const std::string kept =
        "; the new text is in " + display_path(replacement) + ", the old text in " + display_path(backup);
    const Case cases[] = {
        {"replaced", replaced, false, 1, 0, "", "new", false, false},
        {"held three times", held_three_times, false, 4, 0, "", "new", false, false},
        {"held throughout", always_held, false, 10, ERROR_SHARING_VIOLATION, "", "old", false, false},
        {"access denied to a writable file", access_denied, false, 10, ERROR_ACCESS_DENIED, "", "old", false, false},
        {"access denied to a read-only one", access_denied, true, 1, ERROR_ACCESS_DENIED, "", "old", false, false},
        {"another error", disk_full, false, 1, ERROR_DISK_FULL, "", "old", false, false},
        {"1176, nothing moved", nothing_moved, false, 1, ERROR_UNABLE_TO_MOVE_REPLACEMENT, "", "old", false, false},
        {"1176, the old file removed", old_removed, false, 1, 0, "", "new", false, false},
        {"1177, finished", old_at_backup, false, 1, 0, "", "new", false, false},
        {"1177, undone", old_at_backup_and_new_gone, false, 1, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, "", "old", false,
         false},
        {"1177, neither", old_at_backup_and_a_folder_in_its_place, false, 1, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
         kept.c_str(), nullptr, true, true},
        {"done, with an error", replaced_with_an_error, false, 1, 0, "", "new", false, false},
    };
    int faults = 0;
    auto fault = [&](const Case& c, const std::string& what) {
        std::printf("%s: %s\n", c.name, what.c_str());
        ++faults;
    };
    for (const Case& c : cases) {
        std::ofstream(target, std::ios::binary) << "old";
        std::ofstream(replacement, std::ios::binary) << "new";
        if (c.read_only) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
        calls = 0;
        const std::optional<std::string> failure = put_in_place(target, replacement, backup, c.replace);
        const std::optional<std::string> expected =
            c.error == 0 ? std::nullopt : std::optional<std::string>(system_error_text(c.error) + c.where);
        if (failure != expected) {
            fault(c, "failure \"" + failure.value_or("none") + "\", expected \"" + expected.value_or("none") + "\"");
        }
        if (calls != c.calls) fault(c, std::to_string(calls) + " calls, expected " + std::to_string(c.calls));
        if (c.destination == nullptr ? !fs::is_directory(target) : contents(target) != c.destination) {
            fault(c, "the destination holds \"" + contents(target).value_or("nothing") + "\"");
        }
        if (fs::exists(replacement) != c.replacement_stays) {
            fault(c, c.replacement_stays ? "the new file is gone" : "the new file is left");
        }
        if (fs::exists(backup) != c.backup_stays)
            fault(c, c.backup_stays ? "the backup is gone" : "the backup is left");
        if (c.backup_stays && contents(backup) != "old") fault(c, "the backup does not hold the old text");
        if (c.replacement_stays && contents(replacement) != "new") fault(c, "the new file does not hold the new text");
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove(target, ignored);
        fs::remove(replacement, ignored);
        fs::remove(backup, ignored);
    }
    return faults == 0 ? 0 : 1;
}
