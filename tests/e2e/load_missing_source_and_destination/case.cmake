set(STDOUT "Error loading source.yml : No such file or directory\n")
