# Two sequence keys that hold the same data are one key to the server's reader, which refuses the mapping.
set(STDOUT "Error loading source.yml : line 9, column 5: the key [a] appears twice in one mapping (first at line 7)\n")
