if(WINDOWS)
    set(SKIP "a read-only file system is mounted the Linux way")
endif()
# No new file can be made beside the destination, and the destination itself cannot be written.
set(DISK 64k)
set(DEST_PATH disk/dest.yml)
set(SETUP "mount -o remount,ro disk")
set(STDOUT "Error saving disk/dest.yml: Read-only file system\n")
