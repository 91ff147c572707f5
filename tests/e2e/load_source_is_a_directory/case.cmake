set(SETUP "mkdir source.yml")
set(STDOUT "Error loading source.yml : Is a directory\n")
