set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: removing the section above the comment at line 4 of the source, appended there, would put it right after a block scalar, which it cannot follow: a tab indents it\n$")
