/*
 * Makes the tool's own files beside a destination and removes what killed runs left there. A
 * Temporary is made unnamed with O_TMPFILE where the file system allows it, else under a random
 * `.uaa-restore.` name, and its lock is taken at once. link_as and name_as_own then give it a
 * name, the latter dropping any name it had before. The destructor unlinks the name it still holds
 * unless keep cleared it. remove_stale_temporaries takes a named temporary whose lock no one holds
 * to be a leftover.
 */
#include "platform/file_io_posix_temporary.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The new files are named `.uaa-restore.` and six letters or digits: short and of one length,
// whatever the length of the destination's name, so that any name the folder takes can be replaced.
constexpr std::string_view temporary_prefix = ".uaa-restore.";
constexpr std::size_t random_letters = 6;

std::string new_name(std::string_view prefix) {
    static constexpr std::string_view letters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned char random[random_letters] = {};
    // Fewer bytes than asked, or an error, falls back to the clock and process id, stepped with a
    // multiply-and-add so that the six letters differ.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        auto mixed = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
        for (unsigned char& c : random) {
            c = static_cast<unsigned char>(mixed);
            mixed = mixed * 6364136223846793005UL + 1442695040888963407UL;
        }
    }
    std::string name(prefix);
    // Each byte picks one of the 62 letters by remainder: a byte of 200 gives 200 % 62 = 14, which
    // is 'e'.
    for (const unsigned char c : random) name += letters[c % letters.size()];
    return name;
}

}  // namespace

bool is_temporary_name(std::string_view name) {
    return name.size() == temporary_prefix.size() + random_letters && name.starts_with(temporary_prefix) &&
           std::all_of(name.begin() + temporary_prefix.size(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

Temporary::~Temporary() {
    // An unnamed O_TMPFILE file has no name to unlink; it vanishes when its descriptor closes.
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
}

int Temporary::create() {
    fd_ = FileDescriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd_.is_open()) {
        // Only these errors mean that O_TMPFILE is unsupported here; any other is returned as it
        // is.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        // EEXIST means the random name is taken, so another is drawn, at most 101 in all.
        for (int tries = 0; !fd_.is_open(); ++tries) {
            std::string name = new_name(temporary_prefix);
            fd_ = FileDescriptor(
                ::openat(folder_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd_.is_open()) {
                name_ = std::move(name);
            } else if (errno != EEXIST || tries == 100) {
                return errno;
            }
        }
    }
    ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    return 0;
}

int Temporary::link_as(const std::string& name) {
    // A file that already has a name gets a second one as a hard link.
    if (!name_.empty()) return ::linkat(folder_, name_.c_str(), folder_, name.c_str(), 0) == 0 ? 0 : errno;
    if (::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // Linking a descriptor itself takes CAP_DAC_READ_SEARCH; its name in /proc does not.
    if (errno != ENOENT) return errno;
    // The /proc entry is a symbolic link to the open file, so AT_SYMLINK_FOLLOW links the file
    // itself.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int Temporary::name() {
    if (!name_.empty()) return 0;
    return name_as_own(temporary_prefix);
}

int Temporary::name_as_own(std::string_view prefix) {
    for (int tries = 0;; ++tries) {
        std::string name = new_name(prefix);
        const int error = link_as(name);
        if (error == 0) {
            // The old name goes only after the new link exists, so a named file is never left
            // without a name.
            if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
            name_ = std::move(name);
            return 0;
        }
        if (error != EEXIST || tries == 100) return error;
    }
}

bool write_all(int fd, std::string_view bytes) {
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

void remove_stale_temporaries(int folder, const std::string& destination, uid_t owner) {
    const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        // The names are gathered before any is removed, so that unlinking does not disturb the
        // listing.
        if (is_temporary_name(entry->d_name) && entry->d_name != destination) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        struct stat status {};
        // Files with other links, or owned by anyone other than the process or `owner`, are left
        // alone.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_nlink != 1 || (status.st_uid != ::geteuid() && status.st_uid != owner)) {
            continue;
        }
        const FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {};
        if (!fd.is_open() || ::fstat(fd.get(), &held) != 0 || !same_file(status, held) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // The name is checked again because it may have been swapped since it was opened; only the
        // locked file's name is removed.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && same_file(status, held)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}
