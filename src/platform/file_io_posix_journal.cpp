#include "platform/file_io_posix_journal.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_io_posix_in_place.h"
#include "platform/file_io_posix_temporary.h"

namespace {

// `.uaa-restore.journal.` and six letters or digits: apart from the new files' names, which the
// next save removes unread.
constexpr std::string_view journal_prefix = ".uaa-restore.journal.";
constexpr std::string_view journal_heading = "uaa-restore journal 1\n";

// What a journal says: the file it is for, its size before the write, and the text to be written
// over it.
struct JournalEntry {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t old_size = 0;
    std::string text;
};

// FNV-1a: a journal cut short or garbled by a crash is told from a whole one.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

// The entry the journal's text holds, where it is whole.
std::optional<JournalEntry> parse_journal(std::string_view text) {
    if (!text.starts_with(journal_heading)) return std::nullopt;
    text.remove_prefix(journal_heading.size());
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) return std::nullopt;
    JournalEntry entry;
    std::uint64_t size = 0;
    std::uint64_t sum = 0;
    const char* at = text.data();
    const char* end = text.data() + line_end;
    for (std::uint64_t* number : {&entry.device, &entry.inode, &entry.old_size, &size, &sum}) {
        if (at != text.data() && (at == end || *at++ != ' ')) return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, *number);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    const std::string_view body = text.substr(line_end + 1);
    if (at != end || body.size() != size || checksum(body) != sum) return std::nullopt;
    entry.text = std::string(body);
    return entry;
}

// Makes the journal, whole and flushed, under its name. 0 or errno.
int make_journal(Temporary& journal, int folder, const struct stat& status, const std::string& bytes) {
    if (const int error = journal.create(); error != 0) return error;
    if (!write_all(journal.fd(), journal_text(status, bytes))) return errno;
    if (::fsync(journal.fd()) != 0) return errno;
    if (const int error = journal.name_as_own(journal_prefix); error != 0) return error;
    if (::fsync(folder) != 0) return errno;
    return 0;
}

bool takes_no_new_file(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::vector<std::string> journal_names(int folder) {
    std::vector<std::string> names;
    const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return names;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() == journal_prefix.size() + 6 && name.starts_with(journal_prefix)) names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Whether a file of the folder, under any name, is the file of that device and number.
bool folder_holds(int folder, std::uint64_t device, std::uint64_t inode) {
    const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return true;  // what cannot be looked at is not taken to be gone
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return true;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_dev == device && status.st_ino == inode) {
            holds = true;
            break;
        }
    }
    ::closedir(listing);
    return holds;
}

// The text of the journal `name`, open and locked as `fd`, where it is the process's own and no run
// holds it. Nothing where it is another's, or held.
std::optional<std::string> read_own_journal(int folder, const std::string& name, FileDescriptor& fd) {
    fd = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.is_open() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    for (ssize_t n = 0; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Whether the text of the open file `fd` is what a write of the entry's text may have left, stopped
// before its end: the old size, with the new text over some of the old one's start; or, where the
// file grew, the new text's start alone. Otherwise the file was written since (the journal's own
// removal having failed), and that text is not written over.
bool is_stopped_write(int fd, const JournalEntry& entry) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size == entry.old_size) return true;
    if (size < entry.old_size || size >= entry.text.size()) return false;
    std::string start(size, '\0');
    return ::pread(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
           entry.text.starts_with(start);
}

// Finishes the write the entry tells of, over the file `place` names, whose status is `status`.
std::optional<std::string> finish_write(const FileInFolder& place, const struct stat& status,
                                        const JournalEntry& entry) {
    FileDescriptor file;
    struct stat opened {};
    if (auto failure = open_regular(place, O_RDWR, file, opened)) return failure;
    if (!same_file(opened, status)) return "the file changed while it was opened";
    if (!is_stopped_write(file.get(), entry)) return std::nullopt;
    if (const int error = write_whole(file.get(), entry.text); error != 0) {
        return "a save stopped before its end could not be finished: " + system_error_text(error);
    }
    return std::nullopt;
}

// Removes the journal `name`, open as `fd`, while the name still leads to it.
void remove_journal(int folder, const std::string& name, int fd) {
    struct stat named {};
    struct stat held {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
        same_file(named, held)) {
        ::unlinkat(folder, name.c_str(), 0);
        ::fsync(folder);
    }
}

}  // namespace

std::string journal_text(const struct stat& status, const std::string& bytes) {
    return std::string(journal_heading) + std::to_string(status.st_dev) + ' ' + std::to_string(status.st_ino) + ' ' +
           std::to_string(status.st_size) + ' ' + std::to_string(bytes.size()) + ' ' + std::to_string(checksum(bytes)) +
           '\n' + bytes;
}

std::optional<std::string> write_in_place_with_journal(const FileInFolder& place, int fd, const struct stat& status,
                                                       const std::string& old_text, const std::string& bytes) {
    Temporary journal(place.folder.get());
    if (const int error = make_journal(journal, place.folder.get(), status, bytes);
        error != 0 && !takes_no_new_file(error)) {
        return system_error_text(error);
    }
    bool torn = false;
    auto failure = write_in_place(fd, old_text, bytes, torn);
    if (torn) journal.keep();
    return failure;
}

bool has_journals(int folder) { return !journal_names(folder).empty(); }

std::optional<std::string> finish_stopped_writes(const FileInFolder& place, const struct stat& status) {
    const int folder = place.folder.get();
    for (const std::string& name : journal_names(folder)) {
        FileDescriptor fd;
        const std::optional<std::string> text = read_own_journal(folder, name, fd);
        if (!text) continue;
        const std::optional<JournalEntry> entry = parse_journal(*text);
        if (entry && entry->device == status.st_dev && entry->inode == status.st_ino) {
            if (auto failure = finish_write(place, status, *entry)) return failure;
        } else if (entry && folder_holds(folder, entry->device, entry->inode)) {
            continue;
        }
        remove_journal(folder, name, fd.get());
    }
    return std::nullopt;
}
