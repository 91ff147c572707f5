/*
 * Writes a new text over a file's old one through the caller's handle, putting the old text back
 * where that write fails. write_over locks the whole file, reads the old text, sets room aside for
 * a longer text, then has write_whole write from the start in pieces, cut the file to the new
 * length and flush it.
 */
#include "platform/file_io_windows_in_place.h"

#include <algorithm>

namespace {

bool set_length(HANDLE file, LONGLONG length) {
    LARGE_INTEGER at{};
    at.QuadPart = length;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

bool to_start(HANDLE file) { return SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN); }

// Sets room aside for a text of `length`, where the file system can, the file's size left as it
// is; where it cannot, the write finds out. A full disk is found before a byte is written.
DWORD reserve(HANDLE file, LONGLONG length) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = length;
    if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    const DWORD error = GetLastError();
    // Only a full disk stops the save here; any other error is let pass, for the write itself to
    // find out.
    return error == ERROR_DISK_FULL ? error : 0;
}

}  // namespace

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

DWORD write_whole(HANDLE file, const std::string& text, WriteFileFunction write) {
    // The cut comes after the write: an old text of 10 bytes under a new one of 4 is cut at 4.
    if (!to_start(file) || !write_all(file, text, write) || !set_length(file, static_cast<LONGLONG>(text.size())) ||
        !FlushFileBuffers(file)) {
        return GetLastError();
    }
    return 0;
}

bool write_all(HANDLE file, std::string_view bytes, WriteFileFunction write) {
    // Pieces of 1 GiB, so each count fits a DWORD.
    constexpr std::size_t piece = std::size_t{1} << 30;
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        const auto count = static_cast<DWORD>(std::min(bytes.size() - written, piece));
        if (!write(file, bytes.data() + written, count, &n, nullptr)) return false;
        // A write of no bytes would loop forever, so it is made a failure.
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
    // Offset 0 with length MAXDWORD:MAXDWORD covers the whole file; a lock held elsewhere fails at
    // once.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        return {GetLastError(), 0};
    }
    InPlaceOutcome outcome;
    std::string old_text;
    outcome.error = read_all(file, old_text);
    if (outcome.error == 0 && bytes.size() > old_text.size()) {
        outcome.error = reserve(file, static_cast<LONGLONG>(bytes.size()));
    }
    if (outcome.error == 0) {
        outcome.error = write_whole(file, bytes, write);
        // The first error stays in error; the put-back's own error is kept beside it.
        if (outcome.error != 0) outcome.put_back_error = write_whole(file, old_text, write);
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    return outcome;
}
