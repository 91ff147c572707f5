set(STDOUT "Error loading dest.yml : line 1, column 1: invalid UTF-8 byte 0xFF\n")
