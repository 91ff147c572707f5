set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry password from the source source.yml into the destination dest.yml: password comes into the mapping at line 1 through the merge key at line 2, which an earlier removal wrote out as the entries it brings in: set anew, the key would stand in the mapping twice\n$")
