set(STDOUT "Error loading dest.yml : line 12, column 10: YAML 1.1 readers, such as the server's, refuse an empty key: a ':' with no key before it\n")
