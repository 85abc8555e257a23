"""Makes XML parts to compare the tokenizer with lxml: the parts of a workbook
written by openpyxl, and (when LibreOffice is given) of the same data converted by
LibreOffice, plus hand-made documents with entities, references, CDATA and long
texts. Usage: make_parts.py OUTDIR [soffice]"""
import datetime
import os
import subprocess
import sys
import zipfile

out = sys.argv[1]
soffice = sys.argv[2] if len(sys.argv) > 2 else None
os.makedirs(out, exist_ok=True)


def extract(xlsx, tag):
    with zipfile.ZipFile(xlsx) as z:
        for n in z.namelist():
            if n.endswith(".xml") or n.endswith(".rels") or n.endswith(".vml"):
                data = z.read(n)
                name = tag + "_" + n.replace("/", "_").replace("[", "").replace("]", "")
                with open(os.path.join(out, name), "wb") as f:
                    f.write(data)


from openpyxl import Workbook
from openpyxl.comments import Comment

wb = Workbook()
ws = wb.active
ws.title = "Data & <more>"
ws.append(["text", "number", "date", "formula", "special"])
for i in range(300):
    ws.append([f"row {i} \u00e4\u20ac\U0001F600", i * 1.5, datetime.datetime(2024, 1, 1, 12, i % 60),
               f"=B{i + 2}*2", "a<b & \"c\" 'd'\nline2\ttab"])
ws["F1"] = "x" * 40000
ws["G1"].comment = Comment("note with <markup> & ampersand", "author")
ws.merge_cells("H1:I2")
ws2 = wb.create_sheet("Second")
ws2["A1"] = " leading and trailing "
wb.save(os.path.join(out, "openpyxl.xlsx"))
extract(os.path.join(out, "openpyxl.xlsx"), "openpyxl")

if soffice:
    csv = os.path.join(out, "lo.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("name,value,date,note\n")
        for i in range(200):
            f.write(f"\"n{i} <&> \u00fc\",{i / 7},2024-03-{i % 28 + 1:02d},\"multi\nline {i}\"\n")
    env = dict(os.environ)
    profile = "file://" + os.path.join(out, "lo-profile")
    subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "xlsx", "--outdir", out, csv], check=True, capture_output=True, timeout=180,
                   env=env)
    extract(os.path.join(out, "lo.xlsx"), "libreoffice")

docs = {
    "entities.xml": '<?xml version="1.0" encoding="utf-8"?>\n<!-- head -->\n<r a="x &lt; y &amp;&amp; z" '
                    "b='single \"q\" &apos;' c=\"&#10;&#x41;&#128512;&#9;\">a &lt; b &amp;&amp; c"
                    "<e/>tail&#13;&#x20AC;<![CDATA[<raw> & ]]]]><![CDATA[>]]>after<!-- c -->more"
                    "<?pi data?>end<x:q xmlns:x=\"urn:x\" x:at=\"1\" xml:space=\"preserve\">  </x:q>"
                    "</r>",
    "lines.xml": "<r\r\n a=\"l1\r\nl2\tx\">one\r\ntwo\rthree\n<s/>\r\n</r>\r\n",
    "long.xml": "<r><t>" + ("long text &amp; more " * 20000) + "</t><u v=\"" + ("w" * 300000) +
                "\"/><w>" + "<![CDATA[" + ("c" * 200000) + "]]></w></r>",
    "spaces.xml": "<r  a = \"1\"\tb='2' ><s\n/></r >",
}
for name, text in docs.items():
    with open(os.path.join(out, name), "w", encoding="utf-8", newline="") as f:
        f.write(text)
