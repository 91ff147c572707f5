set(STATUS 1)
set(STDERR "^uaa-restore: cannot remove kerberos from the destination dest.yml: kerberos comes into the mapping at line 1 through a merge key \\(<<\\), from the mapping at line 1; removing it would change that mapping, which others may share\n$")
