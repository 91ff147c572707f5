// What a file's security descriptor says, as the save needs it on Windows: its access list, which a
// file written for another one takes on, and its owner, which tells the tool's own files from files
// another user put there. The functions are advapi32.dll's, loaded from the system folder when a
// save needs them, so that the executable imports kernel32 alone.
#pragma once

#include <string>

#include <windows.h>

// The access list (DACL) of the open file, as a security descriptor that holds it alone, as the
// system gives it. The file is open with READ_CONTROL. 0 or the error.
DWORD read_access_list(HANDLE file, std::string& access_list);

// Gives the open file (open with WRITE_DAC) that access list. 0 or the error.
DWORD write_access_list(HANDLE file, std::string& access_list);

// Whether the open file (open with READ_CONTROL) is owned by the process's user, or by the owner
// the process gives the files it makes (the Administrators group, for an administrator): the
// owner of a file that the tool made, which no other user can give a file of theirs.
bool is_own_file(HANDLE file);
