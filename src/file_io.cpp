/*
 * Reads whole files, and replaces a file's contents by writing a new file beside it, flushing it,
 * giving it the old file's mode and owner, and renaming it over the old one. Where the folder
 * refuses a new file, the existing file is written in place instead. Every failure is returned as
 * the system's text for the error, and nullopt means success.
 */
#include "file_io.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

bool write_all(int fd, const std::string& bytes) {
    std::size_t written = 0;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is retried, and any other error is left in errno for the caller.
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
std::optional<std::string> write_in_place(const fs::path& path, const std::string& bytes) {
    // O_TRUNC empties the file before the first byte is written, and without O_CREAT the file must
    // already exist.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return system_error_text(errno);
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return system_error_text(error);
    }
    if (::close(fd) != 0) return system_error_text(errno);
    return std::nullopt;
}

}  // namespace

std::string display_path(const fs::path& path) { return path.string(); }

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_error_text(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        // Where fstat fails, status stays zeroed, so S_ISDIR is false and fstat's own errno is
        // reported.
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        return system_error_text(error);
    }
    bytes.clear();
    // The reservation avoids regrowth, but the loop still reads until read returns 0, so a file
    // that reports size 0 is read whole.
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
        // weakly_canonical follows the whole chain of links, and still gives a path where the
        // final target does not exist.
        target = fs::weakly_canonical(path, ec);
        if (ec) return ec.message();
    }
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return system_error_text(EISDIR);
    // A read-only file is not replaced, whatever rights the process has.
    if (exists && (status.st_mode & 0222) == 0) return system_error_text(EACCES);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // For "conf.yaml" in "/etc" this gives "/etc/.conf.yaml.XXXXXX"; mkstemp overwrites the six
    // X's in the buffer, so it needs a mutable string.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        // Only permission errors and a read-only file system fall back to writing in place, and
        // only for a file that exists.
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) return write_in_place(target, bytes);
        return system_error_text(error);
    }
    auto fail = [&](int error) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error_text(error);
    };
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) return fail(errno);
    if (exists) {
        // The mask 07777 keeps the permission, set-ID and sticky bits and drops the file-type
        // bits.
        if (::fchmod(fd, status.st_mode & 07777) != 0) return fail(errno);
        // Only a privileged process may give a file away; otherwise the file stays ours, as it was.
        if (::fchown(fd, status.st_uid, status.st_gid) != 0 && errno != EPERM) return fail(errno);
    } else {
        // umask can only be read by setting it, so it is set and restored at once; a mask of 022
        // gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) return fail(errno);
    }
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
