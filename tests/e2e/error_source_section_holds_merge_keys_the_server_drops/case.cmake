set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › branding from the source source.yml: the mapping at line 4 holds merge keys that the server's reader drops from it, as the mapping at line 3 merges it first; carried, they would be read\n$")
