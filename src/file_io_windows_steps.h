// The steps of reading and replacing a file on Windows that other programs can get in the way of:
// brief holds are waited out, and a replace that fails half-way is finished or undone.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

// UTF-8 of UTF-16 text (paths, the system's messages).
std::string utf8_of(std::wstring_view wide);

// The system's text for the error as a phrase, like the other descriptions: without the line break
// and the full stop it ends with.
std::string system_error_text(DWORD error);

// Runs `attempt`, which gives 0 or a Windows error, again while it fails on a hold of `path` that
// another program may soon let go of: a sharing or lock violation, a replaced file that could not
// be removed, or a denial of access to a file that is neither a folder nor read-only (one another
// program has open where it is renamed over, or is deleting). The pause grows from 10 ms to half a
// second, about two seconds in all; then the last error is given. Any other error is given at once.
DWORD retry_while_held(const std::filesystem::path& path, const std::function<DWORD()>& attempt);

// ReplaceFileW's signature: the call put_in_place makes, which a test may stand in for.
using ReplaceFileFunction = BOOL(WINAPI*)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                          LPVOID exclude, LPVOID reserved);

// Puts `replacement` in the place of `target` with ReplaceFileW, the old file going to `backup` (a
// name beside it that nothing has). A replace that fails half-way, with the old file gone from its
// name, is finished or else undone. The destination ends as it should be (nothing), or as it was
// (the failure); where neither can be made so, the failure says where each text is. No other file
// is left.
std::optional<std::string> put_in_place(const std::filesystem::path& target, const std::filesystem::path& replacement,
                                        const std::filesystem::path& backup,
                                        ReplaceFileFunction replace = ReplaceFileW);
