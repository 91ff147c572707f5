# Two anchors of 600 levels, the second holding an alias of the first: the copy for the alias in mfa
# would nest 1,200 levels deep, past the 50 that the server reads, which is refused as what it is,
# not found by the check before writing.
set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the alias at line 4, column 8 of the source would be written as a copy of the node it names, and there the collection at line 2, column 57 would nest deeper than the 50 levels of collections the server's reader takes\n$")
