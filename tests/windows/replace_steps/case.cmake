# replace_steps_test, run as a case is: in an empty work folder, under Wine. It prints nothing when
# all is well, and leaves no file.
