set(STATUS 1)
set(STDERR "^uaa-restore: cannot carry login › mfa into the destination dest.yml: aliases in the carried section name anchors outside it that name others, more than 100 deep\n$")
