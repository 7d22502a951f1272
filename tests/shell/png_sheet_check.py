#!/usr/bin/env python3
"""Prints a PNG sheet as Pillow reads it: its size, mode and text chunks,
then its pixels a row a line, '#' for ink (grey below 128) and '.' for
paper, a space between cells 8 pixels wide."""
import sys

from PIL import Image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: png_sheet_check.py SHEET.png")
    with Image.open(sys.argv[1]) as im:
        im.load()
        print(f"size {im.width} x {im.height}, mode {im.mode}")
        for key, value in im.text.items():
            print(f"text {key}: {value}")
        grey = im.convert("L")
        for y in range(im.height):
            row = "".join("#" if grey.getpixel((x, y)) < 128 else "." for x in range(im.width))
            print(" ".join(row[x:x + 8] for x in range(0, im.width, 8)))


if __name__ == "__main__":
    main()
