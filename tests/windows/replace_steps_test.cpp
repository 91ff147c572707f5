// The replace's steps with stand-ins for SetFileInformationByHandle that fail as it may (held
// files, an error that is no hold, a mark that does not take), the budget of waiting that a run
// shares, the access list a replaced file keeps, a write in place with a stand-in for WriteFile that
// fails part-way, the journal of a write in place, kept where a write is stopped and finished by the
// next load, and a file loaded that is replaced only while it is as it was loaded. Run in an empty
// working folder; prints what went wrong, and nothing when all is well.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include "platform/file_io.h"
#include "platform/file_io_windows_in_place.h"
#include "platform/file_io_windows_journal.h"
#include "platform/file_io_windows_steps.h"
#include "platform/save_journal.h"

namespace fs = std::filesystem;

namespace {

int renames = 0;

BOOL failing(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI passed_on(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    if (kind == FileRenameInfo) ++renames;
    return SetFileInformationByHandle(file, kind, information, size);
}

BOOL WINAPI held_three_times(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    if (kind == FileRenameInfo && renames < 3) {
        ++renames;
        return failing(ERROR_SHARING_VIOLATION);
    }
    return passed_on(file, kind, information, size);
}

template <DWORD error>
BOOL WINAPI renames_fail(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    if (kind != FileRenameInfo) return SetFileInformationByHandle(file, kind, information, size);
    ++renames;
    return failing(error);
}

// The mark that keeps the file is refused: it must not be renamed, for it would then go.
BOOL WINAPI keeping_refused(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    if (kind == FileDispositionInfo && static_cast<FILE_DISPOSITION_INFO*>(information)->DeleteFile == FALSE) {
        return failing(ERROR_INVALID_PARAMETER);
    }
    return passed_on(file, kind, information, size);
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
    SetFileInformationFunction set_information;
    bool read_only;
    int renames;  // how often the rename is tried
    DWORD error;  // the failure given, 0 for none
};

int faults = 0;

void fault(const char* name, const std::string& what) {
    std::printf("%s: %s\n", name, what.c_str());
    ++faults;
}

// put_in_place on a new file made as the save makes it: for this process alone, marked for
// removal. After the handle is closed, the destination holds the new text or the old one, and the
// new file is gone either way.
void check_put_in_place() {
    const fs::path target = full(L"dest.yml");
    const fs::path replacement = full(L".uaa-restore.test");
    const Case cases[] = {
        {"renamed", passed_on, false, 1, 0},
        {"held three times", held_three_times, false, 4, 0},
        {"held throughout", renames_fail<ERROR_SHARING_VIOLATION>, false, 10, ERROR_SHARING_VIOLATION},
        {"access denied to a writable file", renames_fail<ERROR_ACCESS_DENIED>, false, 10, ERROR_ACCESS_DENIED},
        {"access denied to a read-only one", renames_fail<ERROR_ACCESS_DENIED>, true, 1, ERROR_ACCESS_DENIED},
        {"another error", renames_fail<ERROR_DISK_FULL>, false, 1, ERROR_DISK_FULL},
        {"the mark that keeps it refused", keeping_refused, false, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        std::ofstream(target, std::ios::binary) << "old";
        if (c.read_only) SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE file = CreateFileW(replacement.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE || mark_for_removal(file, true) != 0 ||
            !WriteFile(file, "new", 3, &written, nullptr)) {
            fault(c.name, "the new file could not be made");
            continue;
        }
        renames = 0;
        HoldBudget budget(2000);
        const DWORD error = put_in_place(file, target, true, budget, c.set_information);
        CloseHandle(file);
        if (error != c.error) fault(c.name, "error " + std::to_string(error) + ", expected " + std::to_string(c.error));
        if (renames != c.renames)
            fault(c.name, std::to_string(renames) + " renames, expected " + std::to_string(c.renames));
        const char* expected = c.error == 0 ? "new" : "old";
        if (contents(target) != expected)
            fault(c.name, "the destination holds \"" + contents(target).value_or("nothing") + "\"");
        if (fs::exists(replacement)) fault(c.name, "the new file is left");
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove(target, ignored);
        fs::remove(replacement, ignored);
    }
}

// One budget for all the steps: a step that waits it out leaves none to the next, which tries once.
void check_shared_budget() {
    HoldBudget budget(2000);
    int attempts = 0;
    auto held = [&]() -> DWORD {
        ++attempts;
        return ERROR_SHARING_VIOLATION;
    };
    const fs::path path = full(L"held.yml");
    retry_while_held(budget, path, held);
    if (attempts != 10) fault("shared budget", "the first step tried " + std::to_string(attempts) + " times, not 10");
    attempts = 0;
    retry_while_held(budget, path, held);
    if (attempts != 1) fault("shared budget", "the next step tried " + std::to_string(attempts) + " times, not once");
}

// A DACL of its own (read for one account, protected from the folder's): the replaced file has it.
// Wine 8 keeps no DACL a program sets on a file, and reads each file's from its mode: under Wine
// this checks that the access list is read and set without fault, on Windows that it is kept.
void check_access_list_kept() {
    const fs::path target = full(L"dest.yml");
    std::ofstream(target, std::ios::binary) << "old";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FR;;;WD)(A;;FA;;;BA)", SDDL_REVISION_1,
                                                              &descriptor, nullptr) ||
        !SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor)) {
        fault("access list", "could not be set on the destination");
        return;
    }
    LocalFree(descriptor);
    auto access_list = [&]() -> std::wstring {
        PSECURITY_DESCRIPTOR read = nullptr;
        if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr, &read) != ERROR_SUCCESS) {
            return L"(none)";
        }
        wchar_t* text = nullptr;
        ConvertSecurityDescriptorToStringSecurityDescriptorW(read, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                             nullptr);
        std::wstring dacl = text != nullptr ? text : L"(none)";
        LocalFree(text);
        LocalFree(read);
        return dacl;
    };
    const std::wstring before = access_list();
    if (const auto failure = replace_file_contents(target, "new")) fault("access list", "the save failed: " + *failure);
    const std::wstring after = access_list();
    if (after != before) fault("access list", utf8_of(L"was " + before + L", is " + after));
    if (contents(target) != "new") fault("access list", "the destination was not replaced");
    std::error_code ignored;
    fs::remove(target, ignored);
}

int writes = 0;
bool put_back_fails = false;

// The first write goes half way and fails, as on a disk that fills; the later ones, which put the old
// text back, pass, or fail where `put_back_fails`.
BOOL WINAPI fails_half_way(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (writes++ == 0) {
        WriteFile(file, data, count / 2, written, overlapped);
        return failing(ERROR_DISK_FULL);
    }
    if (put_back_fails) return failing(ERROR_WRITE_FAULT);
    return WriteFile(file, data, count, written, overlapped);
}

// A write in place that fails part-way puts the old text back, whole and of its length; where that
// fails too, it says so.
void check_write_in_place_undone() {
    const fs::path target = full(L"dest.yml");
    const std::string old_text = "old: text, of a middling length\n";
    const struct {
        const char* name;
        std::string bytes;
        bool put_back_fails;
    } cases[] = {
        {"a longer text", "new: " + std::string(100, 'x') + "\n", false},
        {"a shorter text", "new: text\n", false},
        {"a longer text, not put back", "new: " + std::string(100, 'x') + "\n", true},
    };
    for (const auto& c : cases) {
        std::ofstream(target, std::ios::binary) << old_text;
        HANDLE file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        writes = 0;
        put_back_fails = c.put_back_fails;
        const InPlaceOutcome outcome = write_over(file, c.bytes, fails_half_way);
        CloseHandle(file);
        if (outcome.error != ERROR_DISK_FULL) fault(c.name, "error " + std::to_string(outcome.error));
        if ((outcome.put_back_error != 0) != c.put_back_fails) {
            fault(c.name, "put back error " + std::to_string(outcome.put_back_error));
        }
        if (!c.put_back_fails && contents(target) != old_text) {
            fault(c.name, "the destination holds \"" + contents(target).value_or("nothing") + "\"");
        }
    }
    std::error_code ignored;
    fs::remove(target, ignored);
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The journals in the working folder.
std::vector<fs::path> journals() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(full(L"."))) {
        if (entry.path().filename().string().starts_with(journal_prefix)) found.push_back(entry.path());
    }
    return found;
}

BOOL WINAPI writes_nothing(HANDLE /*file*/, LPCVOID /*data*/, DWORD /*count*/, LPDWORD /*written*/,
                           LPOVERLAPPED /*overlapped*/) {
    return failing(ERROR_WRITE_FAULT);
}

// A write in place stopped part-way, the old text not put back, leaves the file as a kill there
// would, with its journal: the next load finishes the write, and the journal goes. A write that is
// done, or undone, leaves none.
void check_journal_of_a_stopped_write() {
    const fs::path target = full(L"dest.yml");
    const std::string old_text = "old: text, of a middling length\n";
    const struct {
        const char* name;
        std::string bytes;
        WriteFileFunction write;
        bool put_back_fails;
    } cases[] = {
        {"stopped half way through a longer text", "new: " + std::string(100, 'x') + "\n", fails_half_way, true},
        {"stopped half way through a shorter text", "new: text\n", fails_half_way, true},
        {"stopped before its first byte", "new: text\n", writes_nothing, true},
        {"undone", "new: text\n", fails_half_way, false},
        {"done", "new: text\n", WriteFile, false},
    };
    for (const auto& c : cases) {
        write_text(target, old_text);
        HANDLE file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        GetFileInformationByHandle(file, &information);
        writes = 0;
        put_back_fails = c.put_back_fails;
        const InPlaceOutcome outcome =
            write_over_with_journal(file, information, target.parent_path(), c.bytes, c.write);
        CloseHandle(file);
        const bool stopped = outcome.put_back_error != 0;
        if (stopped != c.put_back_fails) fault(c.name, "put back error " + std::to_string(outcome.put_back_error));
        if (journals().size() != (stopped ? 1U : 0U)) {
            fault(c.name, std::to_string(journals().size()) + " journals after the write");
        }
        std::string bytes;
        if (const auto failure = read_file_bytes(target, bytes)) fault(c.name, "the load failed: " + *failure);
        const std::string& expected = c.write == WriteFile || stopped ? c.bytes : old_text;
        if (bytes != expected || contents(target) != expected) fault(c.name, "the load read \"" + bytes + "\"");
        if (!journals().empty()) fault(c.name, "a journal is left after the load");
    }
    std::error_code ignored;
    fs::remove(target, ignored);
}

// The journals a load finds beside the file it reads, as a stopped save or something else left
// them: one that is whole, for this file, and no run holds, is finished where the file holds what
// the write may have left; one that is not whole, or for a file no longer there, or whose file was
// written since, goes; one that a run holds, or for another file of the folder, stays. (Wine gives
// every file the owner of the Unix user it runs as: a journal of another user's is not tried here.)
void check_journals_a_load_finds() {
    const fs::path target = full(L"dest.yml");
    const fs::path other = full(L"other.yml");
    const fs::path gone = full(L"gone.yml");
    const fs::path journal = full(L".uaa-restore.journal.abc123");
    const std::string old_text = "old: text, the longer of the two\n";
    const std::string new_text = "new: text\n";
    const std::string torn = new_text + old_text.substr(new_text.size());
    const std::string written_since = new_text + "edited: since\n";
    enum class For { file, other, gone };
    const struct {
        const char* name;
        const std::string& file_text;
        std::size_t cut;  // bytes missing from the journal's end
        For journal_for;
        bool held;
        bool finished;
        bool journal_stays;
    } cases[] = {
        {"the file's own journal", torn, 0, For::file, false, true, false},
        {"a journal cut short", torn, 1, For::file, false, false, false},
        {"a journal that a run holds", torn, 0, For::file, true, false, true},
        {"the journal of another file of the folder", torn, 0, For::other, false, false, true},
        {"the journal of a file no longer there", torn, 0, For::gone, false, false, false},
        {"a journal whose file was written since", written_since, 0, For::file, false, false, false},
    };
    std::error_code ignored;
    for (const auto& c : cases) {
        write_text(target, old_text);
        write_text(other, "other: file\n");
        write_text(gone, "gone: file\n");
        const fs::path& journal_for = c.journal_for == For::file ? target : c.journal_for == For::other ? other : gone;
        const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_at(journal_for);
        if (!information) {
            fault(c.name, "no information on the file");
            continue;
        }
        const std::string text =
            journal_text({information->dwVolumeSerialNumber,
                          (std::uint64_t{information->nFileIndexHigh} << 32) | information->nFileIndexLow,
                          information->nFileSizeLow, new_text});
        write_text(target, c.file_text);
        write_text(journal, text.substr(0, text.size() - c.cut));
        fs::remove(gone, ignored);
        HANDLE held = c.held ? CreateFileW(journal.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)
                             : INVALID_HANDLE_VALUE;
        std::string bytes;
        if (const auto failure = read_file_bytes(target, bytes)) fault(c.name, "the load failed: " + *failure);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        const std::string& expected = c.finished ? new_text : c.file_text;
        if (bytes != expected || contents(target) != expected) fault(c.name, "the load read \"" + bytes + "\"");
        if (fs::exists(journal) != c.journal_stays)
            fault(c.name, c.journal_stays ? "the journal went" : "the journal stays");
        fs::remove(journal, ignored);
    }
    fs::remove(target, ignored);
    fs::remove(other, ignored);
}

// A file read, then saved: whatever took its place or changed its text meanwhile is left as it is,
// on the rename path and in place (a second name).
void check_replaced_only_as_loaded() {
    const fs::path target = full(L"dest.yml");
    const fs::path other = full(L"other.yml");
    const fs::path second_name = full(L"second.yml");
    const struct {
        const char* name;
        bool two_names;
        void (*meanwhile)(const fs::path& target, const fs::path& other);
        const char* after;  // nullptr: no file there
    } cases[] = {
        {"another file renamed over it", false,
         [](const fs::path& target, const fs::path& other) {
             write_text(other, "another: file\n");
             fs::rename(other, target);
         },
         "another: file\n"},
        // After a pause longer than a tick of the file system's clock, so that the time of the write
        // is another.
        {"its text changed, to one of the same length", false,
         [](const fs::path& target, const fs::path&) {
             Sleep(50);
             write_text(target, "old: TEXT\n");
         },
         "old: TEXT\n"},
        {"its text changed, with a second name", true,
         [](const fs::path& target, const fs::path&) {
             Sleep(50);
             write_text(target, "old: TEXT\n");
         },
         "old: TEXT\n"},
        {"removed", false, [](const fs::path& target, const fs::path&) { fs::remove(target); }, nullptr},
    };
    std::error_code ignored;
    for (const auto& c : cases) {
        write_text(target, "old: text\n");
        if (c.two_names && !CreateHardLinkW(second_name.c_str(), target.c_str(), nullptr)) {
            fault(c.name, "no second name could be made");
        }
        std::string bytes;
        if (read_file_bytes(target, bytes)) fault(c.name, "the load failed");
        c.meanwhile(target, other);
        const auto failure = replace_file_contents(target, "new: text\n");
        if (failure != "the file has changed since it was loaded") fault(c.name, failure.value_or("saved"));
        if (contents(target) != (c.after ? std::optional<std::string>(c.after) : std::nullopt)) {
            fault(c.name, "the destination holds \"" + contents(target).value_or("nothing") + "\"");
        }
        fs::remove(target, ignored);
        fs::remove(second_name, ignored);
    }
    // Read again, it is replaced.
    write_text(target, "old: text\n");
    std::string bytes;
    if (read_file_bytes(target, bytes) || replace_file_contents(target, "new: text\n") ||
        contents(target) != "new: text\n") {
        fault("read again", "not replaced");
    }
    fs::remove(target, ignored);
}

}  // namespace

int main() {
    check_put_in_place();
    check_shared_budget();
    check_access_list_kept();
    check_write_in_place_undone();
    check_journal_of_a_stopped_write();
    check_journals_a_load_finds();
    check_replaced_only_as_loaded();
    return faults == 0 ? 0 : 1;
}
