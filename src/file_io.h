// The platform's file operations the tool needs: reading a whole file, replacing one safely.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The path as messages show it.
std::string display_path(const std::filesystem::path& path);

// Reads the file's bytes; on failure, the system's description of it.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::string& bytes);

// Replaces the file's contents with `bytes` in one step: a new file beside it (or beside the target
// of a symbolic link), flushed to disk, with the old file's permissions and owner, renamed over it.
// Where its folder takes no new file, the file is written in place. On failure the file is as it
// was and the description of the failure is returned.
std::optional<std::string> replace_file_contents(const std::filesystem::path& path, const std::string& bytes);
