# The destination has a second name (a hard link): it is written in place, so that both names keep
# showing one file, with the new text.
set(SETUP "ln dest.yml other.yml")
set(CHECK "cmp dest.yml other.yml && test \"$(stat -c %h dest.yml)\" = 2")
