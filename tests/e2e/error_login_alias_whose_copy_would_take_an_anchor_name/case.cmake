# login is an alias of base, whose copy would bring `&k` after k2's: kk would name the copy's 5, not 6.
set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: the alias at line 3, column 8 written out as a copy of the mapping it names does not read as it did \\(an alias names another node at line 4 of the new text\\)\n$")
