# The server's reader refuses a merge key that brings in a scalar; so does the tool's load.
set(STDOUT "Error loading dest.yml : line 1, column 4: a merge key brings in a scalar here, where the server's reader takes only mappings to merge\n")
