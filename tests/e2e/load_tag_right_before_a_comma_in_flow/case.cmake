set(STDOUT "Error loading source.yml : line 1, column 19: YAML 1.1 readers, such as the server's, take the ',' right after a tag into it, or stop there: the two would read this file differently\n")
