// Reading and replacing files on Windows.
#include "file_io.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

std::string utf8_of(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

// The system's text for the error as a phrase, like the other descriptions: without the line
// break and the full stop it ends with.
std::string system_error_text(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(error);
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.remove_suffix(1);
    if (!text.empty() && text.back() == L'.') text.remove_suffix(1);
    std::string description = utf8_of(text);
    LocalFree(buffer);
    return description;
}

bool write_all(HANDLE file, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &n, nullptr)) return false;
        written += n;
    }
    return true;
}

// Where the folder takes no new file: the only way left is to write the file itself.
// Writing over the old bytes cannot be atomic, but a full disk need not leave a part: the room for
// the new text is taken before a byte of it is written, and the file is cut to its length last.
std::optional<std::string> write_in_place(const fs::path& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return system_error_text(GetLastError());
    auto fail = [&](DWORD error) -> std::optional<std::string> {
        CloseHandle(file);
        return system_error_text(error);
    };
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
    if (!CloseHandle(file)) return system_error_text(GetLastError());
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
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return facts;
    if (BY_HANDLE_FILE_INFORMATION information{}; GetFileInformationByHandle(file, &information)) {
        facts.links = information.nNumberOfLinks;
    }
    // Wine gives no final path for one longer than MAX_PATH (260 characters).
    std::wstring name(GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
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

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& bytes) {
    // A folder does not open: CreateFileW opens one only when asked for backup semantics.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return system_error_text(GetLastError());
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
            return system_error_text(error);
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    CloseHandle(file);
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

    const std::wstring prefix = L"." + target.filename().native() + L"." + std::to_wstring(GetCurrentProcessId()) + L"-";
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0;; ++attempt) {
        temporary = target.parent_path() / (prefix + std::to_wstring(attempt));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS && attempt < 100) continue;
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
        if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)) return fail(GetLastError());
    } else if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(GetLastError());
    }
    return std::nullopt;
}

