#!/usr/bin/env python3
"""Writes out the marked parts of a Markdown document (README.md,
HACKING.md) or of the manual page, for docs_test.sh to run.

  doc_blocks.py DOCUMENT OUTDIR

A part is marked by a comment naming it: "<!-- test: NAME -->" in
Markdown, '.\\" test: NAME' in troff. After it comes either

- a code block (a fenced block in Markdown, .nf to .fi in troff), written
  as OUTDIR/NAME.N, N counting the blocks of that NAME from 1, as a user
  would copy it: troff's escapes undone, a fence's indentation taken off;
- or, for the lists "options" and "messages", everything up to
  "<!-- /test -->" or '.\\" /test': the heads of the list's items (the
  code spans that begin a Markdown item, before the first colon outside
  them; the tag line after a troff .TP, split at "\\fR, "), one a line.
  A placeholder is written in capitals in Markdown (PATH) and in italics
  in troff (\\fIpath\\fR); both come out in capitals.

Every code block must be marked, so that no recipe goes unrun: a block
that is no command (a picture, a synopsis) is marked "text".
"""
import os
import re
import sys

LISTS = ("options", "messages")


def fail(doc, lineno, text):
    raise SystemExit("%s:%d: %s" % (doc, lineno, text))


def unescape(doc, lineno, s, placeholders=False):
    """troff text as it reads: the escapes these pages use, and no other."""
    if placeholders:
        s = re.sub(r"\\fI(.*?)(?=\\f|$)", lambda m: m.group(1).upper(), s)
    s = re.sub(r"\\f[BIRP]", "", s)
    # \e stands for a backslash, told apart from the escapes not read.
    for esc, text in ((r"\(aq", "'"), (r"\(mu", "x"), (r"\-", "-"), (r"\|", ""),
                      (r"\&", ""), (r"\ ", " "), (r"\e", "\0")):
        s = s.replace(esc, text)
    if "\\" in s:
        fail(doc, lineno, "an escape the test does not read: " + s)
    return s.replace("\0", "\\")


def markdown_heads(doc, region):
    items = []
    for _, line in region:
        if line.startswith("- "):
            items.append(line[2:].strip())
        elif line.startswith("  ") and items:
            items[-1] += " " + line.strip()
    heads = []
    for item in items:
        head = re.match(r"((?:`[^`]*`|[^`:])*)", item).group(1)
        heads += re.findall(r"`([^`]*)`", head)
    return heads


def markdown_block(doc, lines, i):
    """Where the fenced block after line i begins, and how a line of it
    reads without the fence's indentation."""
    while i < len(lines) and not lines[i].strip():
        i += 1
    fence = re.fullmatch(r"(\s*)```\w*", lines[i]) if i < len(lines) else None
    if not fence:
        return None
    indent = fence.group(1)
    return i + 1, lambda n, line: line[len(indent):] if line.startswith(indent) else line


def troff_heads(doc, region):
    heads = []
    for k, (_, line) in enumerate(region[:-1]):
        if line == ".TP":
            n, tag = region[k + 1]
            heads += [unescape(doc, n, piece, placeholders=True).strip() for piece in tag.split("\\fR, ")]
    return heads


def troff_block(doc, lines, i):
    while i < len(lines) and lines[i] in (".PP", ".RS"):
        i += 1
    if i == len(lines) or lines[i] != ".nf":
        return None
    return i + 1, lambda n, line: unescape(doc, n, line)


MARKDOWN = (r"\s*<!-- test: (\S+) -->", "<!-- /test -->", markdown_heads, markdown_block, "```", r"\s*```.*")
TROFF = (r'\.\\" test: (\S+)', '.\\" /test', troff_heads, troff_block, ".fi", r"\.nf")


def parts(doc, lines, syntax):
    """(NAME, lines) for each marked part, in the order of the document."""
    marker, list_end, heads, block, block_end, block_start = syntax
    found = []
    i = 0
    while i < len(lines):
        m = re.fullmatch(marker, lines[i])
        i += 1
        if not m:
            if re.fullmatch(block_start, lines[i - 1]):
                fail(doc, i, 'a code block with no "test: NAME" before it')
            continue
        name, start = m.group(1), i
        if name in LISTS:
            end_line = list_end
        else:
            opened = block(doc, lines, i)
            if not opened:
                fail(doc, start, name + ": no code block after it")
            i, read = opened
            end_line = block_end
        region = []
        while i < len(lines) and lines[i].strip() != end_line:
            region.append((i + 1, lines[i]))
            i += 1
        if i == len(lines):
            fail(doc, start, "%s: no %s after it" % (name, end_line))
        i += 1
        if name in LISTS:
            found.append((name, heads(doc, region)))
        else:
            found.append((name, [read(n, line) for n, line in region]))
    return found


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    doc, outdir = sys.argv[1:]
    lines = open(doc, encoding="utf-8").read().split("\n")
    syntax = TROFF if lines[0].startswith(".TH") else MARKDOWN
    os.makedirs(outdir, exist_ok=True)
    count = {}
    for name, body in parts(doc, lines, syntax):
        count[name] = count.get(name, 0) + 1
        with open(os.path.join(outdir, "%s.%d" % (name, count[name])), "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in body))


if __name__ == "__main__":
    main()
