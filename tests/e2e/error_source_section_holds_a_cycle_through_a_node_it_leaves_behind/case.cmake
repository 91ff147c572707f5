set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the alias at line 3 of the source stands inside the node its anchor names, which the section does not hold: the section holds a cycle through a node it leaves behind\n$")
