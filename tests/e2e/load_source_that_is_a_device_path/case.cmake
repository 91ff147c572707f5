if(NOT WINDOWS)
    set(SKIP "device paths are the Windows way")
endif()
# A \\.\ path names a device outright, and opens: what it opens is not a file on a disk, and is
# let go unread.
set(ARGS dest.yml "\\\\.\\NUL")
set(STDOUT "Error loading \\\\.\\NUL : not a file on a disk\n")
