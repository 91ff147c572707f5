#include "platform/file_io_windows_journal.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file_io_windows_security.h"
#include "platform/file_io_windows_steps.h"
#include "platform/save_journal.h"

namespace fs = std::filesystem;

namespace {

std::uint64_t file_number(const BY_HANDLE_FILE_INFORMATION& information) {
    return (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

bool is_for(const JournalEntry& entry, const BY_HANDLE_FILE_INFORMATION& information) {
    return entry.volume == information.dwVolumeSerialNumber && entry.file == file_number(information);
}

// A journal's name in the folder: six letters or digits drawn from the process's number, the time
// and the attempt, so that two runs pick apart; a name that is taken is passed over.
fs::path journal_path(const fs::path& folder, unsigned attempt) {
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed =
        ((std::uint64_t{GetCurrentProcessId()} << 40) ^ (GetTickCount64() << 8) ^ attempt) * 0x9E3779B97F4A7C15ULL;
    seed >>= 16;
    std::string name(journal_prefix);
    for (int letter = 0; letter < 6; ++letter) {
        name += letters[seed % letters.size()];
        seed /= letters.size();
    }
    return folder / name;
}

// A journal, once named.
struct Journal {
    HANDLE handle = INVALID_HANDLE_VALUE;
    fs::path path;
};

// The journal of the write of `bytes` over `file`: made for the process alone and marked to go,
// given the file's access list, whole and flushed, then named, which keeps it. Where it cannot be,
// its handle is INVALID_HANDLE_VALUE, with the error.
Journal make_journal(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information, const fs::path& folder,
                     const std::string& bytes, DWORD& error) {
    Journal journal;
    fs::path unnamed;
    HANDLE handle = create_new_file(folder, unnamed, error);
    if (handle == INVALID_HANDLE_VALUE) return journal;
    std::string access_list;
    error = read_access_list(file, access_list);
    if (error == 0) error = write_access_list(handle, access_list);
    const JournalEntry entry{information.dwVolumeSerialNumber, file_number(information),
                             (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow, bytes};
    if (error == 0 && (!write_all(handle, journal_text(entry)) || !FlushFileBuffers(handle))) error = GetLastError();
    for (unsigned attempt = 0; error == 0; ++attempt) {
        journal.path = journal_path(folder, attempt);
        error = put_in_place(handle, journal.path, false, run_hold_budget());
        if (error == 0) {
            journal.handle = handle;
            return journal;
        }
        if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && attempt < 100) error = 0;
    }
    // Still marked to go: closed, it is gone.
    CloseHandle(handle);
    return journal;
}

// The journals' names in the folder.
std::vector<fs::path> journals_in(const fs::path& folder) {
    std::vector<fs::path> found;
    WIN32_FIND_DATAW entry{};
    const fs::path pattern = folder / (std::string(journal_prefix) + "*");
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if (is_journal_name(utf8_of(entry.cFileName))) found.push_back(folder / entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// Whether a file of the folder, under any name, is the file the entry is for.
bool folder_holds(const fs::path& folder, const JournalEntry& entry) {
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return true;  // what cannot be looked at is not taken to be gone
    bool holds = false;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_at(folder / found.cFileName);
        holds = information && is_for(entry, *information);
    } while (!holds && FindNextFileW(search, &found));
    FindClose(search);
    return holds;
}

// The journal at `path`, opened for this process alone (a run that holds its own refuses that) and
// never through a link, where the process's user made it: a file on a disk, of one name, whose
// owner is the process's. INVALID_HANDLE_VALUE otherwise.
HANDLE open_own_journal(const fs::path& path) {
    HANDLE journal = CreateFileW(path.c_str(), GENERIC_READ | DELETE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (journal == INVALID_HANDLE_VALUE) return journal;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(journal) == FILE_TYPE_DISK && GetFileInformationByHandle(journal, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && information.nNumberOfLinks == 1 &&
        is_own_file(journal)) {
        return journal;
    }
    CloseHandle(journal);
    return INVALID_HANDLE_VALUE;
}

// Finishes the write the entry tells of over the file `path` opens, under a lock of the whole file,
// where the file holds what the write, stopped, may have left. 0 or the error.
DWORD finish_write(const fs::path& path, const JournalEntry& entry) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    OVERLAPPED whole{};
    DWORD error = 0;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        error = GetLastError();
    } else {
        BY_HANDLE_FILE_INFORMATION information{};
        std::string text;
        if (!GetFileInformationByHandle(file, &information)) {
            error = GetLastError();
        } else if (!is_for(entry, information)) {
            error = ERROR_FILE_INVALID;
        } else if ((error = read_all(file, text)) == 0 && is_stopped_write(entry, text)) {
            error = write_whole(file, entry.text);
        }
        UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle(file);
    return error;
}

}  // namespace

InPlaceOutcome write_over_with_journal(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information,
                                       const fs::path& folder, const std::string& bytes, WriteFileFunction write) {
    DWORD error = 0;
    const Journal journal = make_journal(file, information, folder, bytes, error);
    if (journal.handle == INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED) return {error, 0};
    const InPlaceOutcome outcome = write_over(file, bytes, write);
    if (journal.handle != INVALID_HANDLE_VALUE) {
        // Done or undone, the file holds one text whole and the journal goes; else it stays.
        const bool whole = outcome.put_back_error == 0;
        const bool marked = whole && mark_for_removal(journal.handle, true) == 0;
        CloseHandle(journal.handle);
        if (whole && !marked) DeleteFileW(journal.path.c_str());
    }
    return outcome;
}

std::optional<std::string> finish_stopped_writes(const fs::path& path, const fs::path& folder) {
    const std::vector<fs::path> journals = journals_in(folder);
    if (journals.empty()) return std::nullopt;
    const std::optional<BY_HANDLE_FILE_INFORMATION> identity = information_at(path);
    for (const fs::path& name : journals) {
        HANDLE journal = open_own_journal(name);
        if (journal == INVALID_HANDLE_VALUE) continue;
        std::string text;
        if (read_all(journal, text) != 0) {
            CloseHandle(journal);
            continue;
        }
        const std::optional<JournalEntry> entry = parse_journal(text);
        bool goes = true;
        if (entry && identity && is_for(*entry, *identity)) {
            if (const DWORD error = finish_write(path, *entry)) {
                CloseHandle(journal);
                return "a save stopped before its end could not be finished: " + system_error_text(error);
            }
        } else if (entry && folder_holds(folder, *entry)) {
            goes = false;
        }
        if (goes) mark_for_removal(journal, true);
        CloseHandle(journal);
    }
    return std::nullopt;
}
