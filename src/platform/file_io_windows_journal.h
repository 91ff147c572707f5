// The journal of a write in place on Windows (save_journal.h): kept beside the file, owned by the
// process, with the access list of the file it is for (it holds what the file is to hold), and open
// to the run alone while the run lasts, so that one no run holds is a kill's leftover.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <windows.h>

#include "platform/file_io_windows_in_place.h"

// Writes `bytes` over `file` as write_over does: the file open for reading, writing and its access
// list (READ_CONTROL), found to be the file loaded, whose information is `information`, in the
// folder `folder` (a full path). First a journal is made in the folder, as a new file of the tool's
// is (create_new_file), with the new text and the file's volume and number, flushed, then named;
// it goes once the write is done, or undone. Where the old text could not be put back, it stays,
// for the next load to finish the write. A folder that takes no new file takes no journal either:
// the file is written in place without one.
InPlaceOutcome write_over_with_journal(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information,
                                       const std::filesystem::path& folder, const std::string& bytes,
                                       WriteFileFunction write = WriteFile);

// Goes through the journals in `folder` (a full path) that the process's user made and no run
// holds: the one for the file `path` opens has its write finished, where the file holds what that
// write, stopped, may have left (not a text written since), and goes; one that is not whole, or for
// a file that is no longer in the folder, goes; one for another file of the folder is left to that
// file's load. On failure, why.
std::optional<std::string> finish_stopped_writes(const std::filesystem::path& path,
                                                 const std::filesystem::path& folder);
