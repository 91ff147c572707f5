if(WINDOWS)
    set(SKIP "capabilities and folder modes are the Linux way")
endif()
# Root without the right to override permissions cannot add a file to a read-only folder, but may
# still write the destination itself: it is written over, in place.
set(DEST_PATH locked/dest.yml)
set(WITHOUT_CAPABILITY dac_override)
set(SETUP "chmod 555 locked")
