#include "platform/file_io_posix_in_place.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_io_posix_lookup.h"

namespace {

// Writes `bytes` from the start of the file; `written` counts what reached it. 0 or errno.
int write_from_start(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// After a failure: the old text back where the new one went. Only the bytes written differ from the
// old text, unless the file was cut; a file that grew is cut back. 0 or errno.
int put_back(int fd, const std::string& old_text, std::size_t written, bool cut) {
    const std::size_t changed = cut ? old_text.size() : std::min(written, old_text.size());
    std::size_t restored = 0;
    if (const int error = write_from_start(fd, std::string_view(old_text).substr(0, changed), restored); error != 0) {
        return error;
    }
    if (::ftruncate(fd, static_cast<off_t>(old_text.size())) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

}  // namespace

int write_whole(int fd, std::string_view bytes) {
    std::size_t written = 0;
    if (const int error = write_from_start(fd, bytes, written); error != 0) return error;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

std::optional<std::string> write_in_place(int fd, const std::string& old_text, const std::string& bytes, bool& torn) {
    torn = false;
    const auto new_size = static_cast<off_t>(bytes.size());
    // The blocks first, the size left as it is: a full disk or a kill here leaves the old text whole.
    // A file system that cannot set blocks aside leaves the write to find out.
    if (bytes.size() > old_text.size() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return system_error_text(errno);
    }
    std::size_t written = 0;
    int error = write_from_start(fd, bytes, written);
    bool cut = false;
    if (error == 0 && bytes.size() < old_text.size()) {
        cut = ::ftruncate(fd, new_size) == 0;
        if (!cut) error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error == 0) return std::nullopt;
    if (const int put_back_error = put_back(fd, old_text, written, cut); put_back_error != 0) {
        torn = true;
        return system_error_text(error) + "; the old text could not be written back (" +
               system_error_text(put_back_error) + "): the file holds part of each";
    }
    return system_error_text(error);
}
