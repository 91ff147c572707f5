set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa into the destination dest.yml: the plain value \"a,b\" cannot be written in a flow collection without quotes\n$")
