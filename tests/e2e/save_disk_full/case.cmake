if(WINDOWS)
    set(SKIP "a small file system is mounted the Linux way")
endif()
# The destination on a file system that the new text does not fit on: the write fails part-way.
set(DISK 16k)
set(DEST_PATH disk/dest.yml)
set(SETUP "dd if=/dev/zero of=disk/filler bs=1024 count=64 2>/dev/null; true")
set(STDOUT "Error saving disk/dest.yml: No space left on device\n")
