set(STDOUT "Error loading dest.yml : line 3, column 8: the file ends inside this quoted scalar\n")
