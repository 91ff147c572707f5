set(STDOUT "Error loading dest.yml : line 2, column 9: the character U+0000 is not allowed in YAML\n")
