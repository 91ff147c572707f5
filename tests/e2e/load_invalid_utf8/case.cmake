set(STDOUT "Error loading dest.yml : line 2, column 11: invalid UTF-8 sequence\n")
