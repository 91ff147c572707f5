set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry oauth › client › secret into the destination dest.yml: the carried value ends with a block scalar, which the comment at line 4 of the source, appended after it, cannot follow: a tab indents it\n$")
