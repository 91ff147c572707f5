#include "file_io_windows_steps.h"

#include <algorithm>
#include <climits>

#include "file_io.h"

namespace fs = std::filesystem;

std::string utf8_of(std::wstring_view wide) {
    std::string text;
    // In pieces that an int counts, none ending inside a surrogate pair.
    constexpr std::size_t piece = 1 << 28;
    while (!wide.empty()) {
        std::size_t length = std::min(wide.size(), piece);
        if (length < wide.size() && IS_HIGH_SURROGATE(wide[length - 1])) --length;
        const int count = static_cast<int>(length);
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
    if (length == 0) return "system error " + std::to_string(error);
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    if (!text.empty() && text.back() == L'.') text.remove_suffix(1);
    std::string description = utf8_of(text);
    LocalFree(buffer);
    return description;
}

namespace {

// Antivirus scanners, search indexers and backup agents open a file that was just written, for a
// moment; a file they hold refuses what they do not share.
bool is_brief_hold(DWORD error, const fs::path& path) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    // ReplaceFileW's own word for a replaced file that is open without sharing its deletion: both
    // files keep their names, and nothing has changed.
    if (error == ERROR_UNABLE_TO_REMOVE_REPLACED) return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    // A folder stays a folder, and a read-only file read-only: only a refusal that a program's
    // handle makes can pass. A file being deleted refuses even a look at its attributes.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_ACCESS_DENIED;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Whether a file stands at `path`, one being deleted among them.
bool is_there(const fs::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Gives a file another name that nothing has; a file at `to` is never written over.
DWORD move_file(const fs::path& from, const fs::path& to) {
    return retry_while_held(from, [&]() -> DWORD {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    });
}

void remove_file(const fs::path& path) {
    retry_while_held(path, [&]() -> DWORD { return DeleteFileW(path.c_str()) ? 0 : GetLastError(); });
}

}  // namespace

DWORD retry_while_held(const fs::path& path, const std::function<DWORD()>& attempt) {
    constexpr DWORD first_pause = 10, longest_pause = 500, all_pauses = 2000;
    DWORD paused = 0;
    for (DWORD pause = first_pause;; pause = std::min(2 * pause, longest_pause)) {
        const DWORD error = attempt();
        if (error == 0 || paused == all_pauses || !is_brief_hold(error, path)) return error;
        pause = std::min(pause, all_pauses - paused);
        Sleep(pause);
        paused += pause;
    }
}

std::optional<std::string> put_in_place(const fs::path& target, const fs::path& replacement, const fs::path& backup,
                                        ReplaceFileFunction replace) {
    const DWORD error = retry_while_held(target, [&]() -> DWORD {
        return replace(target.c_str(), replacement.c_str(), backup.c_str(), 0, nullptr, nullptr) ? 0 : GetLastError();
    });
    if (error == 0) {
        remove_file(backup);
        return std::nullopt;
    }
    // What is where tells what the replace did, whatever its error says: Microsoft documents
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT (the old file gone, without a backup name) and
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (the old file under the backup name, the new one under
    // its own).
    const bool old_at_backup = is_there(backup);
    const bool new_at_replacement = is_there(replacement);
    if (is_there(target)) {
        // The new file, where it has gone from beside it; else the old one, unless the backup name
        // holds it, and what stands at the destination's name is nothing of this replace's.
        if (!new_at_replacement) {
            if (old_at_backup) remove_file(backup);
            return std::nullopt;
        }
        if (!old_at_backup) {
            remove_file(replacement);
            return system_error_text(error);
        }
    } else {
        if (new_at_replacement && move_file(replacement, target) == 0) {
            if (old_at_backup) remove_file(backup);
            return std::nullopt;
        }
        if (old_at_backup && move_file(backup, target) == 0) {
            if (new_at_replacement) remove_file(replacement);
            return system_error_text(error);
        }
    }
    std::string failure = system_error_text(error);
    if (new_at_replacement) failure += "; the new text is in " + display_path(replacement);
    if (old_at_backup)
        failure += (new_at_replacement ? ", the old text in " : "; the old text is in ") + display_path(backup);
    return failure;
}
