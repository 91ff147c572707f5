if(WINDOWS)
    # Wine's text; Windows says "The system cannot find the file specified".
    set(STDOUT "Error loading source.yml : File not found\n")
else()
    set(STDOUT "Error loading source.yml : No such file or directory\n")
endif()
