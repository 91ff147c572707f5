#include "platform/file_io_windows_in_place.h"

#include <algorithm>

namespace {

bool set_length(HANDLE file, LONGLONG length) {
    LARGE_INTEGER at{};
    at.QuadPart = length;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

bool to_start(HANDLE file) { return SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN); }

// The file's whole text, from its start. 0 or the error.
DWORD read_all(HANDLE file, std::string& text) {
    if (!to_start(file)) return GetLastError();
    text.clear();
    char buffer[1 << 16];
    while (true) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return GetLastError();
        if (n == 0) return 0;
        text.append(buffer, n);
    }
}

// `text` from the file's start, the file cut to its length and flushed. 0 or the error.
DWORD write_whole(HANDLE file, const std::string& text, WriteFileFunction write) {
    if (!to_start(file) || !write_all(file, text, write) || !set_length(file, static_cast<LONGLONG>(text.size())) ||
        !FlushFileBuffers(file)) {
        return GetLastError();
    }
    return 0;
}

}  // namespace

bool write_all(HANDLE file, std::string_view bytes, WriteFileFunction write) {
    constexpr std::size_t piece = std::size_t{1} << 30;
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        const auto count = static_cast<DWORD>(std::min(bytes.size() - written, piece));
        if (!write(file, bytes.data() + written, count, &n, nullptr)) return false;
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        written += n;
    }
    return true;
}

InPlaceOutcome write_over(HANDLE file, const std::string& bytes, WriteFileFunction write) {
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        return {GetLastError(), 0};
    }
    InPlaceOutcome outcome;
    std::string old_text;
    outcome.error = read_all(file, old_text);
    if (outcome.error == 0 && bytes.size() > old_text.size() &&
        !set_length(file, static_cast<LONGLONG>(bytes.size()))) {
        // A full disk: nothing is written yet, and the file is given back its length.
        outcome.error = GetLastError();
        set_length(file, static_cast<LONGLONG>(old_text.size()));
    } else if (outcome.error == 0) {
        outcome.error = write_whole(file, bytes, write);
        if (outcome.error != 0) outcome.put_back_error = write_whole(file, old_text, write);
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    return outcome;
}
