if(WINDOWS)
    # Wine's text; Windows says "The system cannot find the file specified".
    set(STDOUT "Error loading dest.yml : File not found\n")
else()
    set(STDOUT "Error loading dest.yml : No such file or directory\n")
endif()
