# `*k` is the key `origins`, which the mapping has again: the server's reader refuses the mapping.
set(STDOUT "Error loading source.yml : line 9, column 3: the key \"origins\" appears twice in one mapping (first at line 8)\n")
