/*
 * Converts UTF-16 text and system errors to UTF-8, retries file operations that other programs
 * briefly block, and makes and renames the new file that replaces a destination. retry_while_held
 * repeats an attempt with doubling pauses, each drawn from a HoldBudget; the overload without a
 * budget draws from one static budget shared by every such call in the process. create_new_file
 * gives a handle marked to be deleted on close; put_in_place clears that mark only around the
 * rename and sets it again when the rename fails, so the handle is closed after put_in_place
 * either way.
 */
#include "platform/file_io_windows_steps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

namespace fs = std::filesystem;

std::string utf8_of(std::wstring_view wide) {
    std::string text;
    // In pieces that an int counts, none ending inside a surrogate pair.
    constexpr std::size_t piece = 1 << 28;
    while (!wide.empty()) {
        std::size_t length = std::min(wide.size(), piece);
        // Only when text follows: a piece that would end on a high surrogate is cut one unit
        // short, and the pair starts the next piece.
        if (length < wide.size() && IS_HIGH_SURROGATE(wide[length - 1])) --length;
        const int count = static_cast<int>(length);
        // The first call measures the piece's bytes, and the second writes them into the space
        // appended after the earlier pieces.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
        const std::size_t at = text.size();
        text.resize(at + static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, text.data() + at, size, nullptr, nullptr);
        wide.remove_prefix(length);
    }
    return text;
}

std::string system_error_text(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Without system text, the number alone is given.
    if (length == 0) return "system error " + std::to_string(error);
    std::wstring_view text(buffer, length);
    // For example "Access is denied.\r\n" loses its line break here and its full stop below,
    // giving "Access is denied".
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == L'.') text.remove_suffix(1);
    // Converted before LocalFree, since `text` views the buffer being freed.
    std::string description = utf8_of(text);
    LocalFree(buffer);
    return description;
}

namespace {

// Antivirus scanners, search indexers and backup agents open a file that was just written, for a
// moment; a file they hold refuses what they do not share.
bool is_brief_hold(DWORD error, const fs::path& path) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    // A folder stays a folder, and a read-only file read-only: only a refusal that a program's
    // handle makes can pass. A file being deleted refuses even a look at its attributes.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Attributes that cannot be read count as a hold only when that read is itself refused.
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_ACCESS_DENIED;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

}  // namespace

DWORD HoldBudget::take(DWORD wanted) {
    // For example, with 25 ms left, a wish for 40 gives 25 and leaves 0, after which every take
    // gives 0.
    const DWORD taken = std::min(wanted, left_);
    left_ -= taken;
    return taken;
}

HoldBudget& run_hold_budget() {
    // Shared by every retry_while_held call that names no budget, so their pauses add up to 2000
    // ms at most.
    static HoldBudget budget(2000);
    return budget;
}

DWORD retry_while_held(HoldBudget& budget, const fs::path& path, const std::function<DWORD()>& attempt) {
    constexpr DWORD first_pause = 10, longest_pause = 500;
    // Pauses run 10, 20, 40, 80, 160, 320 and then 500 ms; with the full 2000 ms that is 630 + 500
    // + 500 + 370 (the rest), so at most ten attempts.
    for (DWORD pause = first_pause;; pause = std::min(2 * pause, longest_pause)) {
        const DWORD error = attempt();
        // Success or an error that is not a hold returns at once, spending nothing.
        if (error == 0 || !is_brief_hold(error, path)) return error;
        const DWORD taken = budget.take(pause);
        if (taken == 0) return error;
        Sleep(taken);
    }
}

DWORD retry_while_held(const fs::path& path, const std::function<DWORD()>& attempt) {
    return retry_while_held(run_hold_budget(), path, attempt);
}

std::optional<BY_HANDLE_FILE_INFORMATION> information_at(const fs::path& path) {
    // Opened with every share mode and for attributes alone, so the look does not conflict with
    // handles that others hold.
    HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool read = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!read) return std::nullopt;
    return information;
}

DWORD mark_for_removal(HANDLE file, bool remove, SetFileInformationFunction set_information) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    // TRUE sets delete-on-close for the handle's file and FALSE clears it; `set_information` is
    // the system call unless a test gives another.
    return set_information(file, FileDispositionInfo, &disposition, sizeof disposition) ? 0 : GetLastError();
}

HANDLE create_new_file(const fs::path& folder, fs::path& temporary, DWORD& error) {
    // Names end in the process id as eight hex digits and the attempt as two, e.g.
    // ".uaa-restore.00001a2b-07": 24 characters for every attempt, fitting the 32-character buffer
    // with its terminator.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[32];
        std::swprintf(name, 32, L".uaa-restore.%08lx-%02u", static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        temporary = folder / name;
        // Share mode 0 keeps every other opener out; DELETE allows the disposition and the rename,
        // WRITE_DAC allows write_access_list; CREATE_NEW fails with ERROR_FILE_EXISTS on a taken
        // name.
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            error = mark_for_removal(file, true);
            if (error == 0) return file;
            // When marking fails, the file is removed by name, and the marking's error is given.
            CloseHandle(file);
            DeleteFileW(temporary.c_str());
            return INVALID_HANDLE_VALUE;
        }
        error = GetLastError();
        // Only a taken name moves on to the next attempt; any other error ends the search.
        if (error != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    // After 100 taken names, `error` holds ERROR_FILE_EXISTS.
    return INVALID_HANDLE_VALUE;
}

DWORD put_in_place(HANDLE replacement, const fs::path& target, bool replace, HoldBudget& budget,
                   SetFileInformationFunction set_information) {
    // FILE_RENAME_INFO ends with the name, of any length: it is built in storage aligned for it.
    const std::wstring& name = target.native();
    // The name's bytes without a terminator, after the fixed part of the structure.
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + name.size() * sizeof(wchar_t);
    // Rounded up to whole 64-bit words plus one zeroed word: a size of 41 bytes gives (41 + 7) / 8
    // + 1 = 7 words, 56 bytes.
    std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    // The length is in bytes, not characters.
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    return retry_while_held(budget, target, [&]() -> DWORD {
        // The new file is kept for the moment of the rename only: a run stopped at any other
        // moment leaves nothing of it.
        if (const DWORD error = mark_for_removal(replacement, false, set_information)) return error;
        // On success the mark stays cleared, so closing the handle leaves the file under the
        // target's name.
        if (set_information(replacement, FileRenameInfo, rename, static_cast<DWORD>(size))) return 0;
        const DWORD error = GetLastError();
        // The re-marking's own result is not checked; the rename's error is the one given.
        mark_for_removal(replacement, true, set_information);
        return error;
    });
}
