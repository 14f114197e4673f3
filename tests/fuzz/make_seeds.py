"""Writes the fuzz targets' seed corpora (corpus/<target>/) from a built
Vornak.res: its dialog templates and control initialisation data, a small
.res of those entries, and well-formed and malformed browser events.

    python3 tests/fuzz/make_seeds.py build/linux/src/res/Vornak.res
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RT_DIALOG, RT_DLGINIT = 5, 240


def entries(res):
    pos = 0
    while pos < len(res):
        data_size, header_size = struct.unpack_from("<II", res, pos)
        header = res[pos:pos + header_size]
        data = res[pos + header_size:pos + header_size + data_size]
        # Type and name as ordinals (0xFFFF, id) when they are.
        kind = struct.unpack_from("<HH", header, 8)
        yield (kind[1] if kind[0] == 0xFFFF else None), header, data
        pos = (pos + header_size + data_size + 3) & ~3


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def arg(kind, byref=False, pointers=3, payload=b"", inner=None):
    # kind: index into event_sink.cpp's kTypes
    out = bytes([kind | (0x40 if byref else 0), pointers]) + payload.ljust(8, b"\0")[:8]
    return out + (inner or b"")


EMPTY, I4, BSTR, DISPATCH, BOOL, VARIANT = 0, 3, 4, 5, 7, 8


def url(text):
    return arg(VARIANT, byref=True, inner=arg(BSTR, payload=text))


def main():
    res = open(sys.argv[1], "rb").read()
    small = bytearray()
    for n, (kind, header, data) in enumerate(entries(res)):
        # The small entries, and a picture with a named type.
        if kind in (0, RT_DIALOG, RT_DLGINIT, 6, 14) or kind is None and len(data) < 1024:
            small += header + data
            small += b"\0" * (-len(small) % 4)
        if kind in (RT_DIALOG, RT_DLGINIT):
            write("dialog", "%s-%d" % ("dialog" if kind == RT_DIALOG else "dlginit", n), data)
    write("resfile", "vornak-small.res", bytes(small))

    # Events: selector, count, arguments (last parameter first), answer.
    before = [arg(BOOL, byref=True), url(b""), url(b""), url(b""), url(b"0"),
              url(b"client=1"), arg(DISPATCH)]
    write("event_sink", "before-navigate", bytes([0, 7]) + b"".join(before) + b"\1")
    write("event_sink", "before-navigate-short", bytes([0, 6]) + b"".join(before[1:]) + b"\1")
    write("event_sink", "before-navigate-by-value", bytes([0, 7]) + arg(BOOL, payload=b"\1")
          + b"".join(before[1:]))
    write("event_sink", "document-complete", bytes([1, 2]) + url(b"a.htm") + arg(DISPATCH))
    write("event_sink", "progress", bytes([2, 2]) + arg(I4, payload=b"\x10") + arg(I4, byref=True))
    write("event_sink", "download-begin", bytes([3, 0]))
    write("event_sink", "other-control", bytes([4, 1]) + arg(BOOL, byref=True) + b"\0")
    write("event_sink", "no-handler", bytes([6, 1]) + arg(EMPTY))


if __name__ == "__main__":
    main()
