# The destination's alias loses its anchor with cors, which the source lacks: a copy of cors's 600
# levels would stand 500 levels deep.
set(STATUS 1)
set(STDERR "^uaa-restore: dest.yml: the alias at line 5, column 507 would be written as a copy of the node it names, whose anchor goes with a changed section, and there the copy would nest deeper than the 50 levels of collections the server's reader takes\n$")
