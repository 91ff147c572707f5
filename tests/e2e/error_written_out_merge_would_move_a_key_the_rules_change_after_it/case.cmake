set(STATUS 1)
set(STDERR "^uaa-restore: cannot remove cors from the destination dest.yml: the merge key at line 3 would have to be written out, as its mappings are shared, and it brings in login, which the mapping at line 1 has after it \\(line 4\\): the server.s reader takes that key in the merge.s place, and written out, the merge would move it\n$")
