set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: the alias at line 4, column 8 names a node that holds the mapping at line 2, whose merge keys the server's reader drops from it, as the mapping at line 1 merges it first; written out as a copy, they would be read\n$")
