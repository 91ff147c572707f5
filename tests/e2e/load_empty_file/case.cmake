set(STDOUT "Error loading source.yml : no YAML document\n")
