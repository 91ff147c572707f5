// Reading and replacing files on Linux and other POSIX systems.
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

bool write_all(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Where the folder takes no new file: the only way left is to write the file itself.
// Writing over the old bytes cannot be atomic, but a full disk need not leave a part: the room for
// the new text is taken before a byte of it is written, and the file is cut to its length last.
std::optional<std::string> write_in_place(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return system_error_text(errno);
    auto fail = [&](int error) -> std::optional<std::string> {
        ::close(fd);
        return system_error_text(error);
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(errno);
    const auto size = static_cast<off_t>(bytes.size());
    if (size > status.st_size) {
        if (const int error = ::posix_fallocate(fd, 0, size); error != 0) {
            if (::ftruncate(fd, status.st_size) != 0) return fail(errno);
            return fail(error);
        }
    }
    if (!write_all(fd, bytes) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) return system_error_text(errno);
    return std::nullopt;
}

// Reads a list of names or a value that `query(buffer, size)` gives (listxattr or getxattr, of a
// path or of an open file), asking again where it grew between measuring and reading. 0 or errno.
template <class Query>
int read_attribute(Query query, std::string& value) {
    while (true) {
        const ssize_t size = query(nullptr, 0);
        if (size < 0) return errno;
        value.resize(static_cast<std::size_t>(size));
        if (size == 0) return 0;
        const ssize_t n = query(value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
}

// The names of a file's extended attributes; a file system without them gives none. 0 or errno.
template <class List>
int attribute_names(List list, std::vector<std::string>& names) {
    std::string text;
    if (const int error = read_attribute(list, text); error != 0) return error == ENOTSUP ? 0 : error;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        if (end > start) names.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return 0;
}

// Attributes that are no property of the file to pass on: what the kernel writes itself from the
// file's content and inode (IMA's hash, EVM's signature: the old file's would be false for the new
// one, and the kernel makes the new file's where it keeps them), XFS's own names for the ACLs that
// come along as system.posix_acl_access, and AFS's ACLs, which a file has from its folder.
// libattr's list of what cp does not copy (/etc/xattr.conf) leaves out the same, but for IMA's.
bool not_passed_on(std::string_view name) {
    return name == "security.evm" || name == "security.ima" || name.starts_with("trusted.SGI_") ||
           name.starts_with("xfsroot.") || name.starts_with("afs.");
}

std::optional<std::string> attribute_failure(const char* what, const std::string& name, int error) {
    return std::string(what) + (name.empty() ? "" : " " + name) + ": " + system_error_text(error);
}

// Gives the new file `fd` the extended attributes of the old file at `old_path`, its ACL
// (system.posix_acl_access) among them, and takes from it those the old one lacks, such as an ACL
// inherited from the folder's default ACL, which would open the file to users the old one was closed
// to. An attribute that the new file already has with the same value is left alone: a security
// label given by the system's policy needs no relabelling. Security labels (security.*) that only
// the new file has are the security module's, by its policy, and stay.
//
// What cannot be passed on stops the save. Where an attribute of the old file cannot be read, or
// given to the new one, or the new one cannot be rid of one, the new file is removed and the
// destination stays as it was, whole, and the failure is said: the attribute may be what guards the
// file (an ACL, a security label), and a replacement without it would open the file, or change
// what it is to other programs, without a word. Writing in place instead would keep every
// attribute, but would give up, unasked and unsaid, the replacement in one step that keeps a whole
// file through a crash. In the ordinary run nothing fails: the new file lies on the old one's file
// system, beside it, and root may set every namespace; a file system without extended attributes
// has none to pass on. A process without CAP_SYS_ADMIN is not shown trusted.* attributes at all:
// those it can neither copy nor know of.
std::optional<std::string> pass_on_extended_attributes(const char* old_path, int fd) {
    std::vector<std::string> old_names;
    if (const int error =
            attribute_names([&](char* list, std::size_t size) { return ::listxattr(old_path, list, size); }, old_names);
        error != 0) {
        return attribute_failure("cannot read the extended attributes", "", error);
    }
    std::vector<std::string> new_names;
    if (const int error =
            attribute_names([&](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }, new_names);
        error != 0) {
        return attribute_failure("cannot read the new file's extended attributes", "", error);
    }
    for (const std::string& name : new_names) {
        if (not_passed_on(name) || name.starts_with("security.")) continue;
        if (std::find(old_names.begin(), old_names.end(), name) != old_names.end()) continue;
        if (::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
            return attribute_failure("cannot leave out the extended attribute", name, errno);
        }
    }
    std::string value;
    std::string present;
    for (const std::string& name : old_names) {
        if (not_passed_on(name)) continue;
        if (const int error = read_attribute(
                [&](char* buffer, std::size_t size) { return ::getxattr(old_path, name.c_str(), buffer, size); },
                value);
            error != 0) {
            if (error == ENODATA) continue;  // removed since the list was read
            return attribute_failure("cannot read the extended attribute", name, error);
        }
        if (read_attribute([&](char* buffer, std::size_t size) { return ::fgetxattr(fd, name.c_str(), buffer, size); },
                           present) == 0 &&
            present == value) {
            continue;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return attribute_failure("cannot keep the extended attribute", name, errno);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string display_path(const fs::path& path) { return path.string(); }

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_error_text(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        return system_error_text(error);
    }
    bytes.clear();
    if (status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return system_error_text(error);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::nullopt;
}

std::optional<std::string> replace_file_contents(const fs::path& path, const std::string& bytes) {
    // A symbolic link stays: its target is replaced.
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        target = fs::weakly_canonical(path, ec);
        if (ec) return ec.message();
    }
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return system_error_text(EISDIR);
    // A read-only file is not replaced, whatever rights the process has.
    if (exists && (status.st_mode & 0222) == 0) return system_error_text(EACCES);
    // A file with more than one name (hard links) is one inode: a new file renamed over one name
    // would leave the others with the old text. It is written in place, which keeps the inode and
    // with it everything the file has.
    if (exists && S_ISREG(status.st_mode) && status.st_nlink > 1) return write_in_place(target, bytes);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A short name of one length, whatever the length of the destination's: any name the folder
    // takes can be replaced.
    std::string temporary = (folder / ".uaa-restore.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) return write_in_place(target, bytes);
        return system_error_text(error);
    }
    auto fail = [&](int error) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error_text(error);
    };
    if (!write_all(fd, bytes)) return fail(errno);
    if (exists) {
        // The owner first: a change of owner may clear the set-user-ID and set-group-ID bits and a
        // file's capabilities, which the mode and the extended attributes then give back.
        // Only a privileged process may give a file away; otherwise the file stays ours, as it was.
        if (::fchown(fd, status.st_uid, status.st_gid) != 0 && errno != EPERM) return fail(errno);
        if (::fchmod(fd, status.st_mode & 07777) != 0) return fail(errno);
        // Before the rename: a new file that cannot have them never takes the old one's place.
        if (std::optional<std::string> failure = pass_on_extended_attributes(target.c_str(), fd)) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return failure;
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) return fail(errno);
    }
    // The text and what the file keeps reach the disk before the new file takes the old one's place.
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return system_error_text(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return system_error_text(error);
    }
    // The rename itself reaches the disk with the folder.
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return std::nullopt;
}
