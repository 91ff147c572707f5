# A destination whose name is as long as a name may be (255 bytes): the new file beside it has a
# name of its own length, not one made longer from the destination's.
string(REPEAT "d" 251 stem)
set(DEST_PATH ${stem}.yml)
