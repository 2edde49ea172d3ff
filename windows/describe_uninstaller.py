#!/usr/bin/python3
"""Makes the uninstaller say what it is: NSIS writes it with the installer's
version block, whose description names the setup. Run by makensis on the
uninstaller before it is embedded (installer.nsi, !uninstfinalize):

    describe_uninstaller.py UNINSTALLER DESCRIPTION

The description is written in place of the old one, which must be at least
as long: a version block's strings cannot grow without rebuilding it. The
uninstaller checks itself at start against the CRC32 that NSIS stored after
its data, which covers everything from byte 512 on: that is computed again."""

import struct
import sys
import zlib

import pefile


def main():
    path, description = sys.argv[1], sys.argv[2]
    pe = pefile.PE(path)
    data = bytearray(pe.__data__)
    done = False
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            if b"FileDescription" not in table.entries:
                continue
            key_offset, value_offset = table.entries_offsets[b"FileDescription"]
            room = table.entries_lengths[b"FileDescription"][1]
            if len(description) > room:
                sys.exit(f"{path}: the description has room for {room} characters, "
                         f"not {len(description)}")
            encoded = description.encode("utf-16-le")
            data[value_offset:value_offset + 2 * room] = encoded.ljust(2 * room, b"\0")
            # The String's wValueLength, in characters with the NUL, which
            # comes two words before its key.
            length = len(description) + 1
            data[key_offset - 4:key_offset - 2] = length.to_bytes(2, "little")
            done = True
    pe.close()
    if not done:
        sys.exit(f"{path}: no FileDescription in its version block")
    reseal(path, data)
    with open(path, "wb") as out:
        out.write(data)


def reseal(path, data):
    """Stores the CRC32 NSIS checks: its first header (flags, 0xDEADBEEF,
    "NullsoftInst", the header's length, the length of all that follows) is
    at a 512-byte boundary; the CRC covers the file from byte 512 to the
    four bytes that hold it, at the end of what follows the header."""
    magic = b"\xef\xbe\xad\xdeNullsoftInst"
    for start in range(0, len(data), 512):
        if data[start + 4:start + 4 + len(magic)] == magic:
            break
    else:
        sys.exit(f"{path}: no NSIS header")
    following = struct.unpack_from("<I", data, start + 24)[0]
    end = start + following - 4
    struct.pack_into("<I", data, end, zlib.crc32(bytes(data[512:end])))


if __name__ == "__main__":
    main()
