#include "platform/file_io_posix_attributes.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include <sys/xattr.h>

#include "platform/file_io_posix_lookup.h"

namespace {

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

}  // namespace

std::optional<std::string> pass_on_extended_attributes(int old_fd, int fd) {
    std::vector<std::string> old_names;
    if (const int error =
            attribute_names([&](char* list, std::size_t size) { return ::flistxattr(old_fd, list, size); }, old_names);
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
                [&](char* buffer, std::size_t size) { return ::fgetxattr(old_fd, name.c_str(), buffer, size); }, value);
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
