// Writing a file's new text over its old one on Windows, in the file itself, for when no new file
// may take its place: it has more than one name, or its folder takes no new file.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

// WriteFile's signature: the writes write_over makes, which a test may stand in for.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                                        LPOVERLAPPED overlapped);

// Writes the whole of `bytes` at the file's pointer, in pieces that a DWORD counts. False with the
// error set on failure.
bool write_all(HANDLE file, std::string_view bytes, WriteFileFunction write = WriteFile);

// The file's whole text, from its start. 0 or the error.
DWORD read_all(HANDLE file, std::string& text);

// `text` from the file's start, the file cut to its length and flushed. 0 or the error.
DWORD write_whole(HANDLE file, const std::string& text, WriteFileFunction write = WriteFile);

// How a write in place ended: 0, or the error that stopped it; and where the old text could not be
// put back after it, the error that stopped that too (the file then holds part of each).
struct InPlaceOutcome {
    DWORD error = 0;
    DWORD put_back_error = 0;
};

// Writes `bytes` over the file `file`, open for reading and writing. The whole file is locked first,
// so that another program's lock on a part of it is found before a byte is written, and its old
// text read. The room for a longer text is set aside before a byte of it is written, where the file
// system can, without changing the file's size: the file grows only by what the write puts in it,
// as a journal's load expects of a write stopped part-way. The file is cut to its length last, and
// flushed. Where any of it fails, the old text is written back.
InPlaceOutcome write_over(HANDLE file, const std::string& bytes, WriteFileFunction write = WriteFile);
