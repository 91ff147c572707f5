if(WINDOWS)
    # The read-only attribute, set the Windows way; Wine's text (Windows says "Access is denied").
    set(SETUP "${EMULATOR_COMMAND} cmd /c attrib +r dest.yml")
    set(STDOUT "Error saving dest.yml: Access denied\n")
else()
    set(DEST_MODE 0444)
    set(STDOUT "Error saving dest.yml: Permission denied\n")
endif()
