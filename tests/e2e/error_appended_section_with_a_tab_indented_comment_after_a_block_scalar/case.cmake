set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › branding into the destination dest.yml: its comment at line 3 of the source would come right after a block scalar, which it cannot follow: a tab indents it\n$")
