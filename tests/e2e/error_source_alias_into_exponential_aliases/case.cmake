set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa into the destination dest.yml: an alias in the carried section names an anchor that names yet another one outside it\n$")
