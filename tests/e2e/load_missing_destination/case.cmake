set(STDOUT "Error loading dest.yml : No such file or directory\n")
