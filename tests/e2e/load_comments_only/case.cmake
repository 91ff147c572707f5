set(STDOUT "Error loading dest.yml : no YAML document\n")
