#!/usr/bin/env python3
"""Damages a copy of a data file in place, the same way every time for the same arguments.

  damage.py truncate <file>                        cut the file to half its size
  damage.py flip <file> <count> <seed>             flip one bit pattern in <count> bytes at places the seed picks
  damage.py garbage <file> <offset> <size> <seed>  write <size> bytes the seed picks over the file at <offset>

The seeded choices use Python's own generator, so a seed names the same damage on every machine.
"""
import os
import random
import sys


def truncate(path):
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        f.truncate(size // 2)


def flip(path, count, seed):
    rng = random.Random(seed)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        for _ in range(count):
            at = rng.randrange(len(data))
            data[at] ^= rng.randrange(1, 256)
        f.seek(0)
        f.write(data)


def garbage(path, offset, size, seed):
    rng = random.Random(seed)
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(bytes(rng.randrange(256) for _ in range(size)))


def main(argv):
    try:
        if argv[1] == "truncate" and len(argv) == 3:
            truncate(argv[2])
        elif argv[1] == "flip" and len(argv) == 5:
            flip(argv[2], int(argv[3]), int(argv[4]))
        elif argv[1] == "garbage" and len(argv) == 6:
            garbage(argv[2], int(argv[3]), int(argv[4]), int(argv[5]))
        else:
            raise IndexError
    except (IndexError, ValueError):
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
