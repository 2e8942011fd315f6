#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a long RealMedia file out of a short one, for the decoding benchmarks: the short file's
packets again and again, each round's timestamps moved on by the file's duration, with the
properties' and streams' counts and durations to match, and (with --index) an INDX chunk for
each video stream's keyframes. Encoding hours of video takes an encoder many minutes; this
takes seconds, and every frame still decodes.

Usage: bench/long_rm.py SHORT.rm LONG.rm MINUTES [--index]
"""
import struct
import sys


def chunks(data, at, end):
    while at + 8 <= end:
        ident, size = struct.unpack_from(">4sI", data, at)
        if size < 8 or at + size > end:
            size = end - at
        yield ident, at, size
        at += size


def main():
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "--index"):
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    minutes = int(sys.argv[3])
    with_index = len(sys.argv) == 5

    head = bytearray()
    prop_at = None
    mdprs = []  # (offset in head, stream number, is video)
    packets = []
    for ident, at, size in chunks(data, 0, len(data)):
        if ident == b"DATA":
            p = at + 18
            while p + 12 <= at + size:
                version, length = struct.unpack_from(">HH", data, p)
                if version > 1 or length < 12 or p + length > at + size:
                    break
                packets.append(bytearray(data[p:p + length]))
                p += length
            break
        if ident == b"PROP":
            prop_at = len(head)
        if ident == b"MDPR":
            stream = struct.unpack_from(">H", data, at + 10)[0]
            name_len = data[at + 40]
            mime_len = data[at + 41 + name_len]
            mime = data[at + 42 + name_len:at + 42 + name_len + mime_len]
            mdprs.append((len(head), stream, mime.startswith(b"video/")))
        head += data[at:at + size]
    if prop_at is None or not packets:
        sys.exit("no properties or no packets in " + sys.argv[1])

    duration = struct.unpack_from(">I", head, prop_at + 30)[0]
    rounds = max(1, (minutes * 60_000 + duration - 1) // duration)
    total = len(packets) * rounds
    data_offset = len(head)
    body = []
    body_bytes = 0
    entries = {stream: [] for _, stream, video in mdprs if video}
    number = 0
    last_key = {}
    for r in range(rounds):
        for packet in packets:
            stream, timestamp = struct.unpack_from(">HI", packet, 4)
            timestamp += r * duration
            struct.pack_into(">I", packet, 6, timestamp)
            key = packet[0:2] == b"\0\0" and packet[11] & 2
            if stream in entries and key and last_key.get(stream) != timestamp:
                entries[stream].append((timestamp, data_offset + 18 + body_bytes, number))
                last_key[stream] = timestamp
            body.append(bytes(packet))
            body_bytes += len(packet)
            struct.pack_into(">I", packet, 6, timestamp - r * duration)
            number += 1
    index = bytearray()
    if with_index:
        streams = [s for s in entries if entries[s]]
        for i, stream in enumerate(streams):
            chunk_at = data_offset + 18 + body_bytes + len(index)
            size = 20 + 14 * len(entries[stream])
            following = chunk_at + size if i + 1 < len(streams) else 0
            index += struct.pack(">4sIHIHI", b"INDX", size, 0, len(entries[stream]), stream,
                                 following)
            for timestamp, offset, n in entries[stream]:
                index += struct.pack(">HIII", 0, timestamp, offset, n)

    struct.pack_into(">I", head, prop_at + 26, total)
    struct.pack_into(">I", head, prop_at + 30, duration * rounds)
    struct.pack_into(">I", head, prop_at + 38, data_offset + 18 + body_bytes if index else 0)
    struct.pack_into(">I", head, prop_at + 42, data_offset)
    for at, _, _ in mdprs:
        struct.pack_into(">I", head, at + 36, duration * rounds)
    with open(sys.argv[2], "wb") as out:
        out.write(head)
        out.write(struct.pack(">4sIHII", b"DATA", 18 + body_bytes, 0, total, 0))
        out.write(b"".join(body))
        out.write(index)


if __name__ == "__main__":
    main()
