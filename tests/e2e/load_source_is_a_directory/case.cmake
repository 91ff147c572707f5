set(SETUP "mkdir source.yml")
if(WINDOWS)
    # Windows opens no folder as a file, and says why in its usual words (Wine's text; Windows
    # says "Access is denied").
    set(STDOUT "Error loading source.yml : Access denied\n")
else()
    set(STDOUT "Error loading source.yml : Is a directory\n")
endif()
