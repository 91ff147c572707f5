#!/usr/bin/env python3
"""Makes the release archive: the files named, by their base names, and a SHA256SUMS file of them,
in a zip that is the same bytes wherever and whenever it is made from the same files. Entries are
sorted, each dated EPOCH (the commit's time, in UTC, to the zip format's two seconds), with no
permissions, owners or extra fields of the machine that made it.

Usage: release_archive.py ARCHIVE.zip EPOCH FILE...
"""
import hashlib
import os
import sys
import time
import zipfile

# As the zip tools of Windows write an entry: made on MS-DOS (FAT), no attributes of its own.
MS_DOS = 0


def entry(name, date_time):
    info = zipfile.ZipInfo(name, date_time)
    info.create_system = MS_DOS
    info.external_attr = 0
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    archive, epoch, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    date_time = time.gmtime(epoch)[:6]
    contents = {}
    for path in paths:
        with open(path, "rb") as file:
            contents[os.path.basename(path)] = file.read()
    if len(contents) != len(paths) or "SHA256SUMS" in contents:
        sys.exit("release_archive.py: two files of one name, or one named SHA256SUMS")
    # The format sha256sum -c reads; the archive's files in the order of their names.
    contents["SHA256SUMS"] = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n"
                                     for name, data in sorted(contents.items())).encode()
    with zipfile.ZipFile(archive, "w") as out:
        for name in sorted(contents):
            out.writestr(entry(name, date_time), contents[name], compresslevel=9)


if __name__ == "__main__":
    main()
