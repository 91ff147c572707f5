# Windows takes either slash; the new file must still land beside the destination.
set(DEST_PATH conf/uaa/dest.yml)
