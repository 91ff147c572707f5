if(WINDOWS)
    set(SKIP "a small file system is mounted the Linux way")
endif()
# Written in place, as the destination has a second name (a hard link), on a file system the new text
# does not fit on: the room is taken before a byte is written, so the destination stays as it was.
set(DISK 16k)
set(DEST_PATH disk/dest.yml)
set(SETUP "ln disk/dest.yml disk/other.yml && { dd if=/dev/zero of=disk/filler bs=1024 count=64 2>/dev/null; true; }")
set(STDOUT "Error saving disk/dest.yml: No space left on device\n")
set(CHECK "cmp disk/dest.yml disk/other.yml && test \"$(stat -c %h disk/dest.yml)\" = 2")
