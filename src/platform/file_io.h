// The platform's file operations the tool needs: reading a whole file, replacing one safely.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The path as messages show it, in UTF-8; on Windows with backslashes.
std::string display_path(const std::filesystem::path& path);

// What a reader of a file may refuse by its size alone, before reading it: nothing, or why.
using SizeCheck = std::function<std::optional<std::string>(std::uint64_t size)>;

// Reads the file's bytes; on failure, the system's description of it. A file whose size, as the
// file opened tells it, `refuse_size` refuses is not read, and its description is given. On Windows a file that another
// program holds for a moment (opened without sharing its reading, or locked in part) is waited for,
// from the run's two seconds, and only a file on a disk is read (never a device). On Linux only a
// regular file is read, and a FIFO or a device given for one is refused without waiting; a
// symbolic link is followed only where no other user could have put it; a file whose size changes
// while it is read, or that gives fewer bytes than its size, is refused. On both, a write in place
// of a file of its folder that a kill stopped is finished first, from its journal. The file read is
// remembered, by this path, for its replacement.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::string& bytes,
                                           const SizeCheck& refuse_size = {});

// Replaces the file's contents with `bytes` in one step: a new file beside it, flushed to disk, put
// in its place with what the system keeps on a file. On Linux the new file (beside the target of a
// symbolic link) takes the old one's permissions, owner and extended attributes (its ACL among
// them) and is renamed over it; on Windows it takes the old one's access list, Hidden, System and
// Not-content-indexed attributes and creation time, and is renamed over it through its handle. A
// read-only file is not replaced. A file with more than one name (hard links), or whose folder
// takes no new file, is written in place. The new file's name is short and of one length, so that
// a destination of any name can be replaced. On Windows a hold that another program has on the file
// for a moment is waited for, from the run's two seconds, and no other program can open the new
// file. On failure the file is as it was, no new file is left, and the description of the
// failure is returned; where the system leaves a new file all the same, the description names it.
// A write in place that fails puts the old text back. A file read by this path (read_file_bytes) is
// replaced only while it is the file read, of the size and time of last write it had then. On
// Linux a file read by this path (read_file_bytes) is replaced only while the name still leads
// to that file, with the text read, in the folder it was found in then, held since; two saves at
// once write one after the other, and the second finds the file changed; a new file that cannot be
// given the old one's owner has the file written in place instead. On both, a write in place keeps a
// journal beside the file until it is done, from which the next read of a file of that folder
// finishes a write that a kill stopped.
std::optional<std::string> replace_file_contents(const std::filesystem::path& path, const std::string& bytes);
