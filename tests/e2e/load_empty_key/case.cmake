set(STDOUT "Error loading source.yml : line 4, column 5: YAML 1.1 readers, such as the server's, refuse an empty key: a ':' with no key before it\n")
