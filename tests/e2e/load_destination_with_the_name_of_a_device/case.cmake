if(NOT WINDOWS)
    set(SKIP "device names are the Windows way")
endif()
# com1.yml names the first serial port, whatever the folder before it: it is refused before it is
# opened, and nothing is written.
set(ARGS "sub\\com1.yml" source.yml)
set(STDOUT "Error loading sub\\com1.yml : the name of a device, not of a file\n")
