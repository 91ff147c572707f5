set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the alias at line 4 of the source stands inside the node its anchor names: the section holds a cycle\n$")
