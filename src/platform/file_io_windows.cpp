// Reading and replacing files on Windows.
#include "platform/file_io.h"

#include <map>

#include <windows.h>

#include "platform/file_io_windows_in_place.h"
#include "platform/file_io_windows_journal.h"
#include "platform/file_io_windows_security.h"
#include "platform/file_io_windows_steps.h"

namespace fs = std::filesystem;

namespace {

const std::string changed_since_loaded = "the file has changed since it was loaded";

// What a load saw of a file, kept until the file is saved: its volume and number, which tell it from
// another file, and its size and time of last write, which tell its text from a later one.
using LoadedFile = BY_HANDLE_FILE_INFORMATION;

// The files this run has read, by the path they were read by.
std::map<std::wstring, LoadedFile>& loaded_files() {
    static std::map<std::wstring, LoadedFile> files;
    return files;
}

// The record of the load of `path`, taken: the load is for one save only, and once saved the file is
// another.
std::optional<LoadedFile> take_loaded(const fs::path& path) {
    const auto record = loaded_files().find(path.native());
    if (record == loaded_files().end()) return std::nullopt;
    LoadedFile loaded = record->second;
    loaded_files().erase(record);
    return loaded;
}

bool is_same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the file is the one loaded, as it was loaded; any file is, for a path not loaded.
bool is_as_loaded(const BY_HANDLE_FILE_INFORMATION& now, const std::optional<LoadedFile>& loaded) {
    return !loaded || (is_same_file(now, *loaded) && now.nFileSizeHigh == loaded->nFileSizeHigh &&
                       now.nFileSizeLow == loaded->nFileSizeLow &&
                       CompareFileTime(&now.ftLastWriteTime, &loaded->ftLastWriteTime) == 0);
}

// Where the folder takes no new file, or the file has more than one name: the only way left is to
// write the file itself, once it is found to be the file loaded (`changed` where it is not).
DWORD write_in_place_once(const fs::path& path, const std::string& bytes, const std::optional<LoadedFile>& loaded,
                          bool& changed, DWORD& put_back_error) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION information{};
    InPlaceOutcome outcome;
    if (!GetFileInformationByHandle(file, &information)) {
        outcome.error = GetLastError();
    } else if (!is_as_loaded(information, loaded)) {
        changed = true;
    } else {
        outcome = write_over_with_journal(file, information, path.parent_path(), bytes);
    }
    if (!CloseHandle(file) && outcome.error == 0 && !changed) outcome.error = GetLastError();
    put_back_error = outcome.put_back_error;
    return outcome.error;
}

std::optional<std::string> write_in_place(const fs::path& path, const std::string& bytes,
                                          const std::optional<LoadedFile>& loaded) {
    bool changed = false;
    DWORD put_back_error = 0;
    const DWORD error =
        retry_while_held(path, [&] { return write_in_place_once(path, bytes, loaded, changed, put_back_error); });
    if (changed) return changed_since_loaded;
    if (error == 0) return std::nullopt;
    if (put_back_error != 0) {
        return system_error_text(error) + "; the old text could not be written back (" +
               system_error_text(put_back_error) + "): the file holds part of each";
    }
    return system_error_text(error);
}

// What the save keeps of the destination, and needs to know of it, read through one handle of the
// file that its path opens: attributes, creation time, number of names (hard links) and identity
// (volume and file number); its access list; its full path, where the system gives it (a symbolic
// link stays and its target is replaced). The handle stays open until the file's full path is
// chosen: meanwhile no other program (another copy of the tool) can rename a file over it.
struct Destination {
    HANDLE handle = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION information{};
    std::string access_list;  // a security descriptor with the DACL alone, as the system gives it
    std::optional<fs::path> final_path;
};

// The full path of the open file, where the system gives it: where a symbolic link leads.
std::optional<fs::path> final_path_of(HANDLE file) {
    // Wine gives no final path for one longer than MAX_PATH (260 characters).
    std::wstring name(GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED), L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= name.size()) return std::nullopt;
    name.resize(length);
    return fs::path(std::move(name));
}

DWORD look_at(const fs::path& path, Destination& destination) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = 0;
    if (!GetFileInformationByHandle(file, &destination.information)) {
        error = GetLastError();
    } else {
        error = read_access_list(file, destination.access_list);
    }
    if (error != 0) {
        CloseHandle(file);
        return error;
    }
    destination.handle = file;
    destination.final_path = final_path_of(file);
    return 0;
}

// Whether `path` opens the file of that identity.
bool opens_file(const fs::path& path, const BY_HANDLE_FILE_INFORMATION& identity) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_at(path);
    return information && is_same_file(*information, identity);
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

// A name that Windows reads as a device's (aux.yml, com1.yml, nul): opening it opens the device,
// whose reading may never end. GetFullPathNameW tells such a name by giving the device's path, as
// the system it runs on reads names (Windows 11 reads aux.yml as a file's).
bool is_device_name(const fs::path& path) {
    const std::wstring& name = path.native();
    if (name.starts_with(LR"(\\?\)") || name.starts_with(LR"(\\.\)")) return false;
    DWORD error = 0;
    const std::optional<fs::path> full = full_path(path, error);
    return full && full->native().starts_with(LR"(\\.\)");
}

// What a read found besides the text: whether the file is on a disk, what tells it from another
// file and its text from a later one, and the refusal of its size.
struct ReadOutcome {
    bool on_disk = true;
    LoadedFile loaded{};
    std::optional<std::string> refused;
};

// Reads a file on a disk of a size `refuse_size` takes; anything else that opens (a device, a pipe)
// is let go unread.
DWORD read_file_bytes_once(const fs::path& path, std::string& bytes, const SizeCheck& refuse_size,
                           ReadOutcome& outcome) {
    // A folder does not open: CreateFileW opens one only when asked for backup semantics.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    auto closed = [&](DWORD error) {
        CloseHandle(file);
        return error;
    };
    outcome.on_disk = GetFileType(file) == FILE_TYPE_DISK;
    if (!outcome.on_disk) return closed(0);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return closed(GetLastError());
    if (refuse_size) outcome.refused = refuse_size(static_cast<std::uint64_t>(size.QuadPart));
    if (outcome.refused) return closed(0);
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[1 << 16];
    while (true) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) return closed(GetLastError());
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return closed(GetFileInformationByHandle(file, &outcome.loaded) ? 0 : GetLastError());
}

// The folder that holds the file `path` opens: where a symbolic link leads, where the system says;
// else the path's own, made full.
std::optional<fs::path> folder_of(const fs::path& path) {
    HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::optional<fs::path> found = final_path_of(file);
        CloseHandle(file);
        if (found) return found->parent_path();
    }
    DWORD error = 0;
    const std::optional<fs::path> full = full_path(path, error);
    if (!full) return std::nullopt;
    return full->parent_path();
}

}  // namespace

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& bytes, const SizeCheck& refuse_size) {
    if (is_device_name(path)) return "the name of a device, not of a file";
    // A save stopped while it wrote a file of this folder in place left its journal: its write is
    // finished first.
    if (const std::optional<fs::path> folder = folder_of(path)) {
        if (auto failure = finish_stopped_writes(path, *folder)) return failure;
    }
    // Another program that opened the file without sharing its reading, or locked a part of it,
    // lets go of it in a moment.
    ReadOutcome outcome;
    if (const DWORD error =
            retry_while_held(path, [&] { return read_file_bytes_once(path, bytes, refuse_size, outcome); })) {
        return system_error_text(error);
    }
    if (!outcome.on_disk) return "not a file on a disk";
    if (outcome.refused) return outcome.refused;
    loaded_files().insert_or_assign(path.native(), outcome.loaded);
    return std::nullopt;
}

namespace {

// The full path to replace the destination at: where a symbolic link leads, where the system gives
// that, else the path as given, made full. Either must open the very file that the path opened: a
// name the system reads in two ways (a \\?\ path ending in a dot or a space, whose final path Wine
// gives without them) is not replaced by a file of another name.
std::optional<fs::path> path_to_replace(const fs::path& path, const Destination& destination, std::string& failure) {
    if (destination.final_path && opens_file(*destination.final_path, destination.information)) {
        return destination.final_path;
    }
    DWORD error = 0;
    std::optional<fs::path> full = full_path(path, error);
    if (!full) {
        failure = system_error_text(error);
        return std::nullopt;
    }
    // A link whose target the system does not name: the link itself is not replaced by a file.
    const DWORD attributes = GetFileAttributesW(full->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        opens_file(*full, destination.information)) {
        return full;
    }
    failure = "the file it opens has no full path that leads to it";
    return std::nullopt;
}

// What the new file takes of the old one. Its access list (DACL), as it stands. Of its attributes,
// Hidden, System and Not-content-indexed, and Archive whatever the old one had: its text is new
// since any backup, as any write of the file, in place too, would say. Its creation time: it is the
// same file to whoever looks.
DWORD take_on(HANDLE file, Destination& destination) {
    const BY_HANDLE_FILE_INFORMATION& old = destination.information;
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    basic.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(old.ftCreationTime.dwHighDateTime);
    basic.FileAttributes = (old.dwFileAttributes & kept) | FILE_ATTRIBUTE_ARCHIVE;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
    return write_access_list(file, destination.access_list);
}

// Whether `path` opens the file loaded, as it was loaded.
bool opens_as_loaded(const fs::path& path, const std::optional<LoadedFile>& loaded) {
    if (!loaded) return true;
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_at(path);
    return information && is_as_loaded(*information, loaded);
}

// The full path in the Windows form that the save writes to, where the destination is (`exists`)
// or is to be made; on failure, why. A file loaded must still be there, as it was loaded.
std::optional<std::string> find_target(const fs::path& path, const std::optional<LoadedFile>& loaded,
                                       Destination& destination, fs::path& target, bool& exists) {
    const DWORD look_error = retry_while_held(path, [&] { return look_at(path, destination); });
    exists = look_error == 0;
    if (!exists) {
        // A file that is there but cannot be looked at is not written over blindly.
        if (look_error != ERROR_FILE_NOT_FOUND && look_error != ERROR_PATH_NOT_FOUND) {
            return system_error_text(look_error);
        }
        if (loaded) return changed_since_loaded;
        DWORD error = 0;
        std::optional<fs::path> full = full_path(path, error);
        if (!full) return system_error_text(error);
        target = std::move(*full);
        return std::nullopt;
    }
    std::string failure;
    std::optional<fs::path> found = path_to_replace(path, destination, failure);
    // Closed before the rename, which no handle of the old file may stand in the way of.
    CloseHandle(destination.handle);
    if (!found) return failure;
    if (!is_as_loaded(destination.information, loaded)) return changed_since_loaded;
    target = std::move(*found);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_file_contents(const fs::path& path, const std::string& bytes) {
    const std::optional<LoadedFile> loaded = take_loaded(path);
    Destination destination;
    fs::path target;
    bool exists = false;
    if (auto failure = find_target(path, loaded, destination, target, exists)) return failure;
    const DWORD attributes = destination.information.dwFileAttributes;
    // A read-only file is not replaced, whatever rights the process has: an administrator's
    // rename would replace it.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return system_error_text(ERROR_ACCESS_DENIED);
    // A file with more than one name (hard links) is one file: a new file put in the place of one
    // name would leave the others with the old text. It is written in place, which keeps the file
    // and everything it has.
    if (exists && destination.information.nNumberOfLinks > 1) return write_in_place(target, bytes, loaded);

    fs::path temporary;
    DWORD error = 0;
    HANDLE file = create_new_file(target.parent_path(), temporary, error);
    if (file == INVALID_HANDLE_VALUE) {
        if (exists && error == ERROR_ACCESS_DENIED) return write_in_place(target, bytes, loaded);
        return system_error_text(error);
    }
    if (!write_all(file, bytes) || !FlushFileBuffers(file)) {
        error = GetLastError();
    } else if (exists) {
        error = take_on(file, destination);
    }
    // The last look: the name still opens the file loaded, as it was loaded.
    const bool changed = error == 0 && exists && !opens_as_loaded(target, loaded);
    if (error == 0 && !changed) error = put_in_place(file, target, exists, run_hold_budget());
    CloseHandle(file);
    if (error == 0 && !changed) return std::nullopt;
    std::string failure = changed ? changed_since_loaded : system_error_text(error);
    // Marked for removal, it is gone; were it not, the line says where it is.
    if (GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(temporary.c_str())) {
        failure += "; the new text is left in " + display_path(temporary);
    }
    return failure;
}
