// The tool's own files beside a destination: a new file that takes its place, and the journal of a
// write in place. Each is made unnamed where the file system allows it, given a name only when it is
// whole, and locked while the run lasts, so that what a killed run left can be told from what a
// running one holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_io_posix_lookup.h"

// Whether `name` is one that a new file of the tool's is given: `.uaa-restore.` and six letters or
// digits.
bool is_temporary_name(std::string_view name);

// A new file in a folder, removed when it goes unless it was kept. While the run lasts it holds the
// file's lock: a named one that no one holds is a kill's leftover.
class Temporary {
public:
    explicit Temporary(int folder) : folder_(folder) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary();

    // Makes the file, unnamed where the file system allows it (O_TMPFILE), so that a kill before it
    // is named leaves nothing; else under a new name of the temporary kind. 0 or errno.
    int create();
    int fd() const { return fd_.get(); }
    // Gives the file the name `name` in the folder, where nothing has it yet, as well. 0 or errno.
    int link_as(const std::string& name);
    // A name of the temporary kind, to be renamed from. 0 or errno.
    int name();
    // A name of its own made of `prefix` and six random letters or digits, in place of any other: the
    // file then goes by that name, and with it when it goes. 0 or errno.
    int name_as_own(std::string_view prefix);
    const std::string& name_in_folder() const { return name_; }
    // Kept where it stands: it has taken its place, or must outlive the run.
    void keep() { name_.clear(); }

private:
    int folder_;
    FileDescriptor fd_;
    std::string name_;
};

// Writes the whole of `bytes` to `fd`. False with errno on failure.
bool write_all(int fd, std::string_view bytes);

// Removes what runs killed before their rename left in the folder: new files of the temporary kind
// that no run holds, owned by the process or by `owner` (the destination's, as a new file is once
// given it), other than `destination` itself.
void remove_stale_temporaries(int folder, const std::string& destination, uid_t owner);
