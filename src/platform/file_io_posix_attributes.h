// Passing a file's extended attributes, its ACL among them, on to the new file that replaces it.
#pragma once

#include <optional>
#include <string>

// Gives the new file `fd` the extended attributes of the old file `old_fd`, its ACL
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
std::optional<std::string> pass_on_extended_attributes(int old_fd, int fd);
