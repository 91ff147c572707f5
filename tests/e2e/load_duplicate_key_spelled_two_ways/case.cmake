set(STDOUT "Error loading source.yml : line 6, column 3: the key \"16\" appears twice in one mapping (first at line 5)\n")
