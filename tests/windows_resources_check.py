#!/usr/bin/env python3
"""Reads the version resource and the application manifest back from the Windows executable, and
its imports, and checks them against what the project declares.

Usage: windows_resources_check.py EXECUTABLE VERSION   (wrestool from icoutils, mingw-w64's objdump)
"""
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

SUPPORTED_OS = {  # Windows 7, 8, 8.1, 10 and 11
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
IMPORTS = {"KERNEL32.dll", "msvcrt.dll"}


def resource(executable, kind):
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", "--name=1", executable],
                          check=True, capture_output=True).stdout


def version_blocks(data, at=0):
    """The VS_VERSIONINFO block at `at`: (key, value bytes, text value, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < at + length:
        children.append(version_blocks(data, child))
        child = (child + children[-1][4] + 3) & ~3
    return key, value, value.decode("utf-16-le").rstrip("\0") if text else None, children, length


def strings_of(block, found):
    key, _, text, children, _ = block
    if text is not None:
        found[key] = text
    for child in children:
        strings_of(child, found)
    return found


def main():
    executable, version = sys.argv[1], sys.argv[2]
    faults = []

    info = version_blocks(resource(executable, 16))
    fixed = struct.unpack_from("<13I", info[1])
    if fixed[0] != 0xFEEF04BD:
        faults.append("the version resource has no fixed file information")
    numbers = [int(n) for n in version.split(".")] + [0]
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    if fixed[2:4] != packed or fixed[4:6] != packed:
        faults.append(f"the binary file or product version is not {version}")
    strings = strings_of(info, {})
    expected = {"ProductName": "uaa-restore", "FileVersion": version, "ProductVersion": version,
                "OriginalFilename": "uaa-restore.exe"}
    for key, value in expected.items():
        if strings.get(key) != value:
            faults.append(f"{key} is {strings.get(key)!r}, expected {value!r}")
    if not strings.get("FileDescription"):
        faults.append("no FileDescription")

    manifest = ElementTree.fromstring(resource(executable, 24))
    def texts(name):
        return [(e.text or "").strip() for e in manifest.iter() if e.tag.endswith("}" + name)]
    levels = [e.attrib.get("level") for e in manifest.iter() if e.tag.endswith("}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        faults.append(f"requestedExecutionLevel is {levels}, expected asInvoker")
    if texts("longPathAware") != ["true"]:
        faults.append(f"longPathAware is {texts('longPathAware')}")
    if texts("activeCodePage") != ["UTF-8"]:
        faults.append(f"activeCodePage is {texts('activeCodePage')}")
    supported = {e.attrib.get("Id") for e in manifest.iter() if e.tag.endswith("}supportedOS")}
    if supported != SUPPORTED_OS:
        faults.append(f"supportedOS lists {sorted(supported)}")

    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", executable], check=True, capture_output=True,
                          text=True).stdout
    imports = {line.split("DLL Name:")[1].strip() for line in dump.splitlines() if "DLL Name:" in line}
    if imports != IMPORTS:
        faults.append(f"imports {sorted(imports)}, expected {sorted(IMPORTS)}")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
