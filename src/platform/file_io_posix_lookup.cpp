#include "platform/file_io_posix_lookup.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::string system_error_text(int error) { return std::strerror(error); }

namespace {

// As many links as the kernel follows in one lookup.
constexpr int most_links = 40;

// What is left of a lookup: a component to look up, or (an empty name) the owner that what the
// components above it lead to must have, for the link that brought them in to be followed.
struct Step {
    std::string name;
    uid_t owner = 0;
};

// Pushes the components of `text` so that the first is taken next; `.` and empty ones go.
void push_components(std::string_view text, std::vector<Step>& steps) {
    std::vector<std::string_view> components;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view component = text.substr(start, end - start);
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    for (auto component = components.rbegin(); component != components.rend(); ++component) {
        steps.push_back({std::string(*component), 0});
    }
}

bool names_remain(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (!step.name.empty()) return true;
    }
    return false;
}

std::string refused_link(const std::string& name) {
    return "the symbolic link " + name +
           " is not followed: others than root and the owner of what it leads to may write its folder";
}

FileDescriptor open_root_or_current(bool root) {
    return FileDescriptor(::open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The text of the link `name` in `folder`, where the folder's modes let it be followed at all; and
// `check`, the owner that what it leads to must have: its folder's, where that is not root.
std::optional<std::string> read_link(int folder, const std::string& name, std::string& text, Step& check) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) return system_error_text(errno);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refused_link(name);
    check = {std::string(), status.st_uid};
    text.assign(4096, '\0');
    const ssize_t size = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    // A link that another program replaced since it was looked at is no link to read (EINVAL).
    if (size < 0 && errno == EINVAL) return "the symbolic link " + name + " changed while it was looked up";
    if (size < 0) return system_error_text(errno);
    if (static_cast<std::size_t>(size) == text.size()) return system_error_text(ENAMETOOLONG);
    text.resize(static_cast<std::size_t>(size));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_file(const std::filesystem::path& path, FileInFolder& found) {
    const std::string& text = path.native();
    if (text.empty()) return system_error_text(ENOENT);
    FileDescriptor current = open_root_or_current(text.front() == '/');
    if (!current.is_open()) return system_error_text(errno);
    std::vector<Step> steps;
    push_components(text, steps);
    std::string name = ".";
    std::string link_name;  // the last link followed, for the refusal
    int links = 0;
    while (!steps.empty()) {
        Step step = std::move(steps.back());
        steps.pop_back();
        if (step.name.empty()) {
            // A link from a folder of someone other than root: what it led to is theirs, or it is refused.
            struct stat status {};
            if (::fstat(current.get(), &status) != 0) return system_error_text(errno);
            if (status.st_uid != step.owner) return refused_link(link_name);
            continue;
        }
        const bool last = !names_remain(steps);
        struct stat status {};
        const bool exists = ::fstatat(current.get(), step.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && !(last && errno == ENOENT)) return system_error_text(errno);
        if (exists && S_ISLNK(status.st_mode)) {
            if (++links > most_links) return system_error_text(ELOOP);
            std::string target;
            Step check;
            if (auto failure = read_link(current.get(), step.name, target, check)) return failure;
            link_name = step.name;
            if (check.owner != 0) steps.push_back(check);
            push_components(target, steps);
            if (target.starts_with('/')) {
                current = open_root_or_current(true);
                if (!current.is_open()) return system_error_text(errno);
            }
            if (!names_remain(steps)) name = ".";  // a link to "/" or "."
            continue;
        }
        if (last) {
            name = step.name;
            // The owner the links that led here require.
            for (const Step& check : steps) {
                if (!exists || status.st_uid != check.owner) return refused_link(link_name);
            }
            steps.clear();
            break;
        }
        FileDescriptor next(::openat(current.get(), step.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder that another program replaced by a link since it was looked at is not followed.
        if (!next.is_open() && S_ISDIR(status.st_mode) && (errno == ENOTDIR || errno == ELOOP)) {
            return "the folder " + step.name + " changed while it was looked up";
        }
        if (!next.is_open()) return system_error_text(errno);
        current = std::move(next);
        name = ".";
    }
    // A descriptor that reads, where the folder allows it: for flushing the folder and listing it.
    FileDescriptor readable(::openat(current.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    found.folder = readable.is_open() ? std::move(readable) : std::move(current);
    found.name = std::move(name);
    return std::nullopt;
}

const std::string changed_while_opened = "the file changed while it was opened";

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the regular file `place` names, never a link. It is looked at before it is opened: a FIFO
// or a device given for a file is refused unopened (opening one may wait for a writer, or act), and
// O_NONBLOCK keeps one swapped in meanwhile from holding the tool.
std::optional<std::string> open_regular(const FileInFolder& place, int flags, FileDescriptor& fd, struct stat& status) {
    struct stat before {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        return system_error_text(errno);
    }
    if (S_ISDIR(before.st_mode)) return system_error_text(EISDIR);
    // The lookup follows links: one found here was swapped in since.
    if (S_ISLNK(before.st_mode)) return changed_while_opened;
    if (!S_ISREG(before.st_mode)) return "not a regular file";
    fd = FileDescriptor(
        ::openat(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A file that another program replaced by a link since it was looked at is not followed (ELOOP).
    if (!fd.is_open() && errno == ELOOP) return changed_while_opened;
    if (!fd.is_open()) return system_error_text(errno);
    if (::fstat(fd.get(), &status) != 0) return system_error_text(errno);
    if (!same_file(before, status) || !S_ISREG(status.st_mode)) return changed_while_opened;
    return std::nullopt;
}
