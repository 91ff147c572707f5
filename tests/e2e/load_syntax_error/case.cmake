set(STDOUT "Error loading source.yml : line 3, column 3: this line of a flow collection is not indented enough\n")
