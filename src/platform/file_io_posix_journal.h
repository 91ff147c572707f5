// The journal of a write in place on Linux (save_journal.h): kept beside the file, owned by the
// process and open to it alone, and locked while the run lasts.
#pragma once

#include <optional>
#include <string>

#include <sys/stat.h>

#include "platform/file_io_posix_lookup.h"

// Writes `bytes` over the file `place` names, open as `fd` for writing, whose status is `status`
// and whole text `old_text` (write_in_place). First a journal is made in the folder, owned by the
// process and open to it alone, with the new text and the file's device and number, and flushed to
// disk with its name; it goes once the write is done, or undone. Where the old text could not be
// put back, it stays, for the next load to finish the write. A folder that takes no new file takes
// no journal either: the file is written in place without one.
std::optional<std::string> write_in_place_with_journal(const FileInFolder& place, int fd, const struct stat& status,
                                                       const std::string& old_text, const std::string& bytes);

// The text of the journal of a write of `bytes` over the file whose status (before the write) is
// `status`.
std::string journal_text(const struct stat& status, const std::string& bytes);

// Whether the folder holds a file of a journal's name.
bool has_journals(int folder);

// Goes through the journals of the process's in the folder that no run holds: the one for the
// file `place` names, whose status is `status`, has its write finished, where the file holds what
// that write, stopped, may have left (not a text written since), and goes; one that is not
// whole, or for a file that is no longer in the folder, goes; one for another file of the folder is
// left to that file's load. The caller holds the file's lock alone. On failure, why.
std::optional<std::string> finish_stopped_writes(const FileInFolder& place, const struct stat& status);
