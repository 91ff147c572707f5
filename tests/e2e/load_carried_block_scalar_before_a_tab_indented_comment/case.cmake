set(STDOUT "Error loading dest.yml : line 5, column 1: YAML 1.1 readers, such as the server's, refuse a tab here: they take only spaces between tokens and to indent a line\n")
