// Writing a file's new text over its old one, in the file itself, for when no new file may take its
// place: it has more than one name, or its folder takes no new file, or a new one could not be
// given its owner.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Writes `bytes` over the open regular file `fd`, whose whole text is `old_text`. The file stays the
// same file, with every name and all it has. The room for a longer text is taken first, leaving the
// size as it is; the new text goes in one write where the system allows it, then the file is cut to
// its length and flushed to disk. Where any of it fails, the old text is written back and why is
// returned; where that fails too, `torn` is set and the description says so. Unlike a replacement
// by rename, this is not one step: a kill or a power cut between the write and the cut of a shorter
// text leaves the new text followed by the old one's tail, which a journal (file_io_posix_journal.h)
// lets the next run mend.
std::optional<std::string> write_in_place(int fd, const std::string& old_text, const std::string& bytes, bool& torn);

// Writes `bytes` from the start of the open file `fd`, cuts the file to their length and flushes it.
// 0 or errno.
int write_whole(int fd, std::string_view bytes);
