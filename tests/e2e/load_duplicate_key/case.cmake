set(STDOUT "Error loading source.yml : line 4, column 3: the key \"mfa\" appears twice in one mapping (first at line 2)\n")
