#!/usr/bin/env python3
"""Reads an exported report back with nothing but the standard library, as another
program would, and prints what it holds one line per thing, for the export tests.

  read_export.py xlsx FILE   cells: "A1<TAB>n|s<TAB>value<TAB>number format", then "merge A1:B2", "break 12"
  read_export.py ods FILE    cells: "A1<TAB>float|date|string<TAB>value<TAB>text", "span A1 2x1", "break 12"
  read_export.py odt FILE    "frames N", "pages N", then the frames' texts in order
  read_export.py html FILE   "pages N", "images N", then the texts in document order
"""
import html.parser
import re
import sys
import zipfile
import xml.etree.ElementTree as ET


def col_name(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


def xlsx(path):
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    z = zipfile.ZipFile(path)
    strings = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
            strings.append("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
    styles = ET.fromstring(z.read("xl/styles.xml"))
    fmts = {int(f.get("numFmtId")): f.get("formatCode") for f in styles.findall("m:numFmts/m:numFmt", ns)}
    xfs = [int(x.get("numFmtId", "0")) for x in styles.findall("m:cellXfs/m:xf", ns)]
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    for c in sheet.iter("{%s}c" % ns["m"]):
        v = c.find("m:v", ns)
        if v is None:
            continue
        t = c.get("t", "n")
        value = strings[int(v.text)] if t == "s" else v.text
        fmt_id = xfs[int(c.get("s", "0"))] if xfs else 0
        print("%s\t%s\t%s\t%s" % (c.get("r"), "s" if t == "s" else "n", value.replace("\n", "|"), fmts.get(fmt_id, str(fmt_id))))
    for m in sheet.iter("{%s}mergeCell" % ns["m"]):
        print("merge " + m.get("ref"))
    for b in sheet.iter("{%s}brk" % ns["m"]):
        print("break " + b.get("id"))


def ods(path):
    z = zipfile.ZipFile(path)
    assert z.namelist()[0] == "mimetype" and z.read("mimetype") == b"application/vnd.oasis.opendocument.spreadsheet"
    T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    O = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
    X = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
    S = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
    F = "{urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0}"
    root = ET.fromstring(z.read("content.xml"))
    breaks = {s.get(S + "name") for s in root.iter(S + "style")
              for p in s.iter(S + "table-row-properties") if p.get(F + "break-before") == "page"}
    for r, row in enumerate(root.iter(T + "table-row")):
        if row.get(T + "style-name") in breaks:
            print("break %d" % r)
        c = 0
        for cell in row:
            if cell.tag == T + "table-cell" and cell.get(O + "value-type"):
                kind = cell.get(O + "value-type")
                value = cell.get(O + "value") or cell.get(O + "date-value") or ""
                text = "|".join("".join(p.itertext()) for p in cell.findall(X + "p"))
                print("%s%d\t%s\t%s\t%s" % (col_name(c), r + 1, kind, value, text))
                cs, rs = cell.get(T + "number-columns-spanned", "1"), cell.get(T + "number-rows-spanned", "1")
                if cs != "1" or rs != "1":
                    print("span %s%d %sx%s" % (col_name(c), r + 1, cs, rs))
            c += int(cell.get(T + "number-columns-repeated", "1"))


def odt(path):
    z = zipfile.ZipFile(path)
    assert z.namelist()[0] == "mimetype" and z.read("mimetype") == b"application/vnd.oasis.opendocument.text"
    D = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
    X = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
    root = ET.fromstring(z.read("content.xml"))
    frames = list(root.iter(D + "frame"))
    pages = {f.get(X + "anchor-page-number") for f in frames}
    print("frames %d" % len(frames))
    print("pages %d" % len(pages))
    for f in frames:
        for p in f.iter(X + "p"):
            t = "".join(p.itertext())
            if t:
                print(t)
    for f in frames:
        for img in f.iter(D + "image"):
            z.read(img.get("{http://www.w3.org/1999/xlink}href"))  # the picture is in the package


class Html(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.pages = self.images = 0
        self.texts = []
        self.scripts = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "div" and a.get("class") == "page":
            self.pages += 1
        if tag == "img" and (a.get("src") or "").startswith("data:image/png;base64,"):
            self.images += 1
        if tag == "script":
            self.scripts += 1

    def handle_data(self, data):
        if data.strip() and self.lasttag not in ("style", "title"):
            self.texts.append(data.strip())


def htmlfile(path):
    p = Html()
    p.feed(open(path, encoding="utf-8").read())
    print("pages %d" % p.pages)
    print("images %d" % p.images)
    print("scripts %d" % p.scripts)
    for t in p.texts:
        print(t)


{"xlsx": xlsx, "ods": ods, "odt": odt, "html": htmlfile}[sys.argv[1]](sys.argv[2])
