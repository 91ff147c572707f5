// Reading and replacing files on Windows.
#include "file_io.h"

#include <algorithm>
#include <cwchar>

#include <windows.h>

#include "file_io_windows_steps.h"

namespace fs = std::filesystem;

namespace {

// WriteFile takes a DWORD count: the text goes in pieces of at most 1 GiB.
bool write_all(HANDLE file, const std::string& bytes) {
    constexpr std::size_t piece = std::size_t{1} << 30;
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        const auto count = static_cast<DWORD>(std::min(bytes.size() - written, piece));
        if (!WriteFile(file, bytes.data() + written, count, &n, nullptr)) return false;
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        written += n;
    }
    return true;
}

// Where the folder takes no new file: the only way left is to write the file itself.
// Writing over the old bytes cannot be atomic, but a full disk need not leave a part: the room for
// the new text is taken before a byte of it is written, and the file is cut to its length last.
// Another program's lock on a part of the file is found before a byte is written: the whole file
// is locked first, and where that fails the attempt ends with the file as it was, to be tried again.
DWORD write_in_place_once(const fs::path& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    auto fail = [&](DWORD error) {
        CloseHandle(file);
        return error;
    };
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        return fail(GetLastError());
    }
    auto set_length = [&](LONGLONG length) {
        LARGE_INTEGER at{};
        at.QuadPart = length;
        return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    };
    LARGE_INTEGER old_size{};
    if (!GetFileSizeEx(file, &old_size)) return fail(GetLastError());
    const auto size = static_cast<LONGLONG>(bytes.size());
    if (size > old_size.QuadPart && !set_length(size)) {
        const DWORD error = GetLastError();
        set_length(old_size.QuadPart);
        return fail(error);
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !write_all(file, bytes) || !set_length(size) ||
        !FlushFileBuffers(file)) {
        return fail(GetLastError());
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!CloseHandle(file)) return GetLastError();
    return 0;
}

std::optional<std::string> write_in_place(const fs::path& path, const std::string& bytes) {
    if (const DWORD error = retry_while_held(path, [&] { return write_in_place_once(path, bytes); })) {
        return system_error_text(error);
    }
    return std::nullopt;
}

// What the save needs to know of the file that `path` ends at, where it can be opened: its full path
// (a symbolic link stays and its target is replaced), where the system gives it, and its number of
// names (hard links).
struct OpenedFile {
    std::optional<fs::path> final_path;
    DWORD links = 1;
};

OpenedFile look_at(const fs::path& path) {
    OpenedFile facts;
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return facts;
    if (BY_HANDLE_FILE_INFORMATION information{}; GetFileInformationByHandle(file, &information)) {
        facts.links = information.nNumberOfLinks;
    }
    // Wine gives no final path for one longer than MAX_PATH (260 characters).
    std::wstring name(GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length != 0 && length < name.size()) {
        name.resize(length);
        facts.final_path = fs::path(std::move(name));
    }
    return facts;
}

// The full path of `path`, as the system reads it. One that starts with \\?\ is taken as it stands:
// the system reads no further meaning into it (no "." or "..", no forward slashes), and so neither
// may this. The rest, \\.\ device paths and UNC paths among them, are GetFullPathNameW's to make
// full, prefix and all (std::filesystem::absolute hands it such a path without its first backslash,
// and gets Z:\?\Z:\... back).
std::optional<fs::path> full_path(const fs::path& path, DWORD& error) {
    const std::wstring& name = path.native();
    if (name.starts_with(LR"(\\?\)")) return path;
    std::wstring full(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            error = GetLastError();
            return std::nullopt;
        }
        if (length < full.size()) {
            full.resize(length);
            return fs::path(std::move(full));
        }
        full.resize(length);
    }
}

}  // namespace

std::string display_path(const fs::path& path) { return utf8_of(fs::path(path).make_preferred().native()); }

namespace {

DWORD read_file_bytes_once(const fs::path& path, std::string& bytes) {
    // A folder does not open: CreateFileW opens one only when asked for backup semantics.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    bytes.clear();
    if (LARGE_INTEGER size{}; GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[1 << 16];
    while (true) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return error;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    CloseHandle(file);
    return 0;
}

}  // namespace

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& bytes) {
    // Another program that opened the file without sharing its reading, or locked a part of it,
    // lets go of it in a moment.
    if (const DWORD error = retry_while_held(path, [&] { return read_file_bytes_once(path, bytes); })) {
        return system_error_text(error);
    }
    return std::nullopt;
}

std::optional<std::string> replace_file_contents(const fs::path& path, const std::string& bytes) {
    // A full path in the Windows form: Wine's ReplaceFileW, for one, finds the folder by the last
    // backslash.
    OpenedFile facts = look_at(path);
    fs::path target;
    if (facts.final_path) {
        target = std::move(*facts.final_path);
    } else {
        DWORD error = 0;
        std::optional<fs::path> full = full_path(path, error);
        if (!full) return system_error_text(error);
        target = std::move(*full);
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        // A file that is there but cannot be looked at is not written over blindly.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return system_error_text(error);
    }
    // A read-only file is not replaced, whatever rights the process has: an administrator's
    // MoveFileExW would replace it.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return system_error_text(ERROR_ACCESS_DENIED);
    // A file with more than one name (hard links) is one file: a new file put in the place of one
    // name would leave the others with the old text. It is written in place, which keeps the file
    // and everything it has.
    if (exists && facts.links > 1) return write_in_place(target, bytes);

    // The new file and the old one's backup have short names of one length, whatever the length
    // of the destination's: any name the folder takes can be replaced. The process's number keeps
    // two runs apart, and a name that is taken, or whose backup name is, is passed over.
    fs::path temporary;
    fs::path backup;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0;; ++attempt) {
        wchar_t name[32];
        std::swprintf(name, 32, L".uaa-restore.%08lx-%02u", static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        temporary = target.parent_path() / name;
        backup = target.parent_path() / (std::wstring(name) + L".old");
        DWORD error = ERROR_FILE_EXISTS;
        if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) {
            file =
                CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) break;
            error = GetLastError();
        }
        if (error == ERROR_FILE_EXISTS && attempt < 99) continue;
        if (exists && error == ERROR_ACCESS_DENIED) return write_in_place(target, bytes);
        return system_error_text(error);
    }
    auto fail = [&](DWORD error) -> std::optional<std::string> {
        DeleteFileW(temporary.c_str());
        return system_error_text(error);
    };
    if (!write_all(file, bytes) || !FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(error);
    }
    if (!CloseHandle(file)) return fail(GetLastError());
    // ReplaceFileW gives the new file the old one's access rights, but not its attributes (Microsoft
    // lists what it keeps: creation time, short name, object identifier, DACLs, encryption,
    // compression, named streams; Wine keeps none): the new file is given the old one's Hidden,
    // System and Not-content-indexed before it takes the old one's place. It has Archive, whatever
    // the old one had: its text is new since any backup, as any write of the file, in place too,
    // would say. With no old file, there is nothing to keep.
    if (exists) {
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (!SetFileAttributesW(temporary.c_str(), (attributes & kept) | FILE_ATTRIBUTE_ARCHIVE)) {
            return fail(GetLastError());
        }
        return put_in_place(target, temporary, backup);
    }
    if (const DWORD error = retry_while_held(target, [&]() -> DWORD {
            return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? 0
                       : GetLastError();
        })) {
        return fail(error);
    }
    return std::nullopt;
}
