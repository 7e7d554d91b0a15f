#!/usr/bin/env python3
"""Writes a workbook of about MB megabytes for the merge benchmark:
   gen_xlsx_books.py OUT.xlsx MB
Two sheets of numbers, dates (with a date format), shared strings (with a
bold header row), formulas and a merged range, column widths; the standard
library only, so that the data does not depend on the code measured."""
import random
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def col(n):
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def sheet(rows, words, rnd):
    out = [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="{MAIN}" xmlns:r="{REL}">'
           '<cols><col min="1" max="1" width="24" customWidth="1"/><col min="2" max="8" width="12" customWidth="1"/></cols>'
           '<sheetData><row r="1">']
    for c in range(8):
        out.append(f'<c r="{col(c)}1" s="1" t="s"><v>{c}</v></c>')
    out.append("</row>")
    for r in range(2, rows + 2):
        out.append(f'<row r="{r}"><c r="A{r}" t="s"><v>{rnd.randrange(8, len(words))}</v></c>'
                   f'<c r="B{r}"><v>{rnd.randrange(1, 10**6)}</v></c>'
                   f'<c r="C{r}"><v>{rnd.random() * 1000:.6f}</v></c>'
                   f'<c r="D{r}" s="2"><v>{rnd.randrange(36000, 46000)}</v></c>'
                   f'<c r="E{r}" t="s"><v>{rnd.randrange(8, len(words))}</v></c>'
                   f'<c r="F{r}"><f>B{r}*C{r}</f><v>0</v></c>'
                   f'<c r="G{r}" s="3"><v>{rnd.random():.4f}</v></c>'
                   f'<c r="H{r}" t="s"><v>{rnd.randrange(8, len(words))}</v></c></row>')
    out.append('</sheetData><mergeCells count="1"><mergeCell ref="J1:K2"/></mergeCells></worksheet>')
    return "".join(out)


def main():
    path, mb = sys.argv[1], float(sys.argv[2])
    rnd = random.Random(7)
    # About 70 compressed bytes a row.
    rows = int(mb * 1048576 / 70)
    head = ["Nome", "Quantidade", "Valor", "Data", "Cidade", "Total", "Taxa", "Código"]
    words = head + [f"palavra {i} {rnd.randrange(10**9)}" for i in range(max(1000, rows // 2))]
    sst = [f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="{MAIN}">']
    sst += [f"<si><t>{w}</t></si>" for w in words]
    sst.append("</sst>")
    styles = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="{MAIN}">'
              '<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>'
              '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
              '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>'
              '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
              '<xf numFmtId="10" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Vendas" sheetId="1" r:id="rId1"/>'
                   '<sheet name="Resumo" sheetId="2" r:id="rId2"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   f'<Relationships xmlns="{PKG}">'
                   f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
                   f'<Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/>'
                   f'<Relationship Id="rId4" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/sharedStrings.xml", "".join(sst))
        z.writestr("xl/worksheets/sheet1.xml", sheet(rows * 7 // 10, words, rnd))
        z.writestr("xl/worksheets/sheet2.xml", sheet(rows * 3 // 10, words, rnd))


main()
