# A source whose document is a plain number of 50,000 digits: what it means is read without a
# frame of the call stack for each digit.
set(SETUP "python3 -c \"print('1' * 50000)\" > source.yml")
set(STATUS 1)
set(STDERR "^uaa-restore: in the source source.yml, the top level \\(line 1\\) is not a mapping\n$")
