if(NOT WINDOWS)
    set(SKIP "device names are the Windows way")
endif()
# aux.yml names the auxiliary device in Windows paths: opening it would open the device, whose
# reading may never end. It is refused before it is opened.
set(SOURCE_PATH aux.yml)
set(STDOUT "Error loading aux.yml : the name of a device, not of a file\n")
