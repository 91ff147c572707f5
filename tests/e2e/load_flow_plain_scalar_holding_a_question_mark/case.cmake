set(STDOUT "Error loading dest.yml : line 4, column 23: YAML 1.1 readers, such as the server's, end a plain scalar in a flow collection at this '?': the two would read this file differently\n")
