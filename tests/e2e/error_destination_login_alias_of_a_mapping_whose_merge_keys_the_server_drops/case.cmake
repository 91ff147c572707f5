# The top level's merge reads b first and drops its merge key, so login, an alias of b, reads
# {branding: x}; a copy of b would be read with the merge key.
set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: the alias at line 4, column 8 written out as a copy of the mapping it names does not read as it did \\(the merge keys of the mapping at line 4 of the new text bring in other entries\\)\n$")
