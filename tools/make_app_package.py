#!/usr/bin/env python3
"""Packs the app folder that the console's launcher starts the program from, as one ZIP archive.

    make_app_package.py OUTPUT.zip PROGRAM ICON.png

The archive is also the update package that the app store serves, so it has that layout: the
launcher launch.sh at the top, the program as bin/zr-cinaro, and beside them the launcher entry
config.json and the icon it names. Every entry records its Unix mode (0755 for the launcher and
the program, 0644 for the rest), so that an install gets the modes without relying on guesses.

The archive depends only on the files put in: the entries have a fixed order and a fixed time.
It is written beside OUTPUT.zip and renamed over it once complete.
"""

import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# 1980-01-01 00:00:00, the earliest time a ZIP entry can hold.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
MADE_BY_UNIX = 3


def entries(program, icon):
    """(name in the archive, source file, mode) of every entry, in archive order."""
    return [
        ("bin/zr-cinaro", program, 0o755),
        ("launch.sh", os.path.join(HERE, "app", "launch.sh"), 0o755),
        ("config.json", os.path.join(HERE, "app", "config.json"), 0o644),
        ("icon.png", icon, 0o644),
    ]


def write_package(output, program, icon):
    partial = output + ".partial"
    try:
        with zipfile.ZipFile(partial, "w") as archive:
            for name, source, mode in entries(program, icon):
                with open(source, "rb") as f:
                    data = f.read()
                info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
                info.create_system = MADE_BY_UNIX
                info.external_attr = (0o100000 | mode) << 16  # a regular file with its permission bits
                # A PNG is compressed already: deflating it again would only make it larger.
                png = name.endswith(".png")
                info.compress_type = zipfile.ZIP_STORED if png else zipfile.ZIP_DEFLATED
                archive.writestr(info, data, compresslevel=None if png else 9)
        os.replace(partial, output)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def main(argv):
    if len(argv) != 4:
        print("usage: make_app_package.py OUTPUT.zip PROGRAM ICON.png", file=sys.stderr)
        return 2
    write_package(argv[1], argv[2], argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
