set(STATUS 1)
set(STDERR "^uaa-restore: cannot remove cors from the destination dest.yml: the mapping at line 2, which the merge key at line 3 brings in, has merge keys of its own: the server's reader drops them from it once it has read them there, and written out, they would come back\n$")
