# An alias in mfa names the last of 300 anchors, each a sequence holding an alias of the one before:
# its copy, with every copy it holds, would nest 301 levels deep, past the 50 that the server reads.
set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the alias at line 302, column 8 of the source would be written as a copy of the node it names, and there the collection at line 252, column 7 would nest deeper than the 50 levels of collections the server's reader takes\n$")
