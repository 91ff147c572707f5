set(STDOUT "Error loading dest.yml : line 2, column 1: the file ends inside a flow collection\n")
