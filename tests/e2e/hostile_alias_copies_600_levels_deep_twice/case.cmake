# Two anchors of 600 levels, the second holding an alias of the first: the copy for the alias in mfa
# would nest 1,200 levels deep, which is refused as what it is, not found by the check before writing.
set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the alias at line 4, column 8 of the source would be written as a copy of the node it names, and there the collection at line 1, column 407 would nest deeper than the 1000 levels of collections a reader takes\n$")
