set(STDOUT "Error loading dest.yml : line 3, column 13: UTF-8 sequence cut short at the end of the file\n")
