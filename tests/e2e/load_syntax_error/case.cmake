set(STDOUT "Error loading source.yml : line 3, column 11: expected ',' or ']' in this flow sequence\n")
