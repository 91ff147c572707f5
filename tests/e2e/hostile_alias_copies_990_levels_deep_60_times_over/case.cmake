# Sixty anchors, each a flow sequence 990 levels deep that holds an alias of the one before: the
# alias in mfa would be copied with all of them nested in one another.
set(SETUP "python3 -c \"print('\\\\n'.join('a%d: &a%d %s%s%s' % (i, i, '[' * 990, '*a%d' % (i - 1) if i else 'x', ']' * 990) for i in range(60)) + '\\\\nlogin:\\\\n  mfa: *a59\\\\n  branding: x')\" > source.yml")
set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa from the source source.yml into the destination dest.yml: the alias at line 62, column 8 of the source would be written as a copy of the node it names, and there the collection at line 60, column 59 would nest deeper than the 50 levels of collections the server's reader takes\n$")
