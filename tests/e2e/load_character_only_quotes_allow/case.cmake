set(STDOUT "Error loading dest.yml : line 1, column 16: the character U+0086 may stand only inside a quoted scalar\n")
