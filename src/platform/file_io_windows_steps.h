// The steps of reading and replacing a file on Windows that other programs can get in the way of:
// brief holds are waited out, from one budget for the whole run, and a new file of the tool's is
// made for it alone, and takes its place in one step, or goes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

// UTF-8 of UTF-16 text (paths, the system's messages).
std::string utf8_of(std::wstring_view wide);

// The system's text for the error as a phrase, like the other descriptions: without the line break
// and the full stop it ends with.
std::string system_error_text(DWORD error);

// The time a run may spend in all waiting for other programs to let go of its files: every step
// that waits takes its pauses from it, so that the run as a whole waits about two seconds at most.
class HoldBudget {
public:
    explicit HoldBudget(DWORD milliseconds) : left_(milliseconds) {}
    // The pause to make now, at most `wanted` ms, taken from what is left; 0 once all is spent.
    DWORD take(DWORD wanted);

private:
    DWORD left_;
};

// The run's own budget: two seconds.
HoldBudget& run_hold_budget();

// Runs `attempt`, which gives 0 or a Windows error, again while it fails on a hold of `path` that
// another program may soon let go of: a sharing or lock violation, or a denial of access to a file
// that is neither a folder nor read-only (one another program has open where it is renamed over,
// or is deleting). The pause grows from 10 ms to half a second, and is taken from `budget`; once
// that is spent, the last error is given. Any other error is given at once.
DWORD retry_while_held(HoldBudget& budget, const std::filesystem::path& path, const std::function<DWORD()>& attempt);
DWORD retry_while_held(const std::filesystem::path& path, const std::function<DWORD()>& attempt);

// What the system says of the file `path` opens now (its identity, size and times); nothing where
// it opens none.
std::optional<BY_HANDLE_FILE_INFORMATION> information_at(const std::filesystem::path& path);

// SetFileInformationByHandle's signature: the calls put_in_place makes, which a test may stand in for.
using SetFileInformationFunction = BOOL(WINAPI*)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                                 DWORD size);

// Marks the open file to go when its handle is closed (`remove`), or to stay: a file opened for
// deletion and for this process alone.
DWORD mark_for_removal(HANDLE file, bool remove,
                       SetFileInformationFunction set_information = SetFileInformationByHandle);

// The new file beside the destination, under a short name of one length whatever the length of
// the destination's, so that any name the folder takes can be replaced; the process's number keeps
// two runs apart, and a name that is taken is passed over. It is opened for this process alone and
// marked to go when its handle is closed, until the moment it takes its place (put_in_place): no
// other program (a scanner) can hold it, and a run that fails or is stopped leaves nothing of it.
// (The tool's journal of a write in place is made so too, and named once whole.) The handle, or
// INVALID_HANDLE_VALUE with the error.
HANDLE create_new_file(const std::filesystem::path& folder, std::filesystem::path& temporary, DWORD& error);

// Renames the open file `replacement`, which is marked for removal and which no other program can
// open, to the full path `target`, over the file of that name where `replace` (never over a file
// where not). The rename is one step: the target's name always holds its old file or the new one.
// A hold on the target is waited out (`budget`). Gives 0, or the error with the replacement marked
// for removal again, so that closing it leaves nothing.
DWORD put_in_place(HANDLE replacement, const std::filesystem::path& target, bool replace, HoldBudget& budget,
                   SetFileInformationFunction set_information = SetFileInformationByHandle);
