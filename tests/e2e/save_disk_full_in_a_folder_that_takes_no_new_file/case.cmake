if(WINDOWS)
    set(SKIP "a small file system is mounted the Linux way")
endif()
# Written in place, as the folder takes no new file, on a file system the new text does not fit on:
# the room is taken before a byte is written, so the destination stays as it was.
set(DISK 16k)
set(DEST_PATH disk/dest.yml)
set(WITHOUT_CAPABILITY dac_override)
set(SETUP "dd if=/dev/zero of=disk/filler bs=1024 count=64 2>/dev/null; chmod 555 disk")
set(STDOUT "Error saving disk/dest.yml: No space left on device\n")
