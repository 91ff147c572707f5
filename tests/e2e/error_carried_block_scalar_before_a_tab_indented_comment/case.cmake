set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry password into the destination dest.yml: the carried value ends with a block scalar, which the comment at line 5 of the destination cannot follow: a tab indents it\n$")
