// Reads an XLSX workbook with Apache POI's streaming reader: its read-only
// shared strings table (the rich-text classes need OOXML schema classes that
// Debian's POI lacks, so the entries are taken as plain texts), and the cells
// of every sheet through XSSFReader, a text cell's index looked up in that
// table. One line per cell that holds a value, tab-separated:
//   <sheet> <cell> <value: the text, or the number as written>
//   ERROR <what POI raised>
import java.io.InputStream;
import javax.xml.parsers.SAXParserFactory;
import org.apache.poi.openxml4j.opc.OPCPackage;
import org.apache.poi.openxml4j.opc.PackageAccess;
import org.apache.poi.xssf.eventusermodel.ReadOnlySharedStringsTable;
import org.apache.poi.xssf.eventusermodel.XSSFReader;
import org.xml.sax.Attributes;
import org.xml.sax.helpers.DefaultHandler;

public class PoiXlsxStrings {
  static class Handler extends DefaultHandler {
    final StringBuilder out;
    final String sheet;
    final ReadOnlySharedStringsTable strings;
    String ref = "", type = "";
    boolean inValue = false, inInline = false;
    StringBuilder chars = new StringBuilder();

    Handler(StringBuilder out, String sheet, ReadOnlySharedStringsTable strings) {
      this.out = out;
      this.sheet = sheet;
      this.strings = strings;
    }

    @Override
    public void startElement(String uri, String local, String qName, Attributes a) {
      if (local.equals("c")) {
        ref = a.getValue("r");
        type = a.getValue("t") == null ? "n" : a.getValue("t");
        chars.setLength(0);
      } else if (local.equals("v")) {
        inValue = true;
        chars.setLength(0);
      } else if (local.equals("is")) {
        inInline = true;
      }
    }

    @Override
    public void characters(char[] ch, int start, int length) {
      if (inValue || inInline) chars.append(ch, start, length);
    }

    @Override
    public void endElement(String uri, String local, String qName) {
      if (local.equals("v")) {
        inValue = false;
      } else if (local.equals("is")) {
        inInline = false;
      } else if (local.equals("c")) {
        String value = chars.toString();
        if (type.equals("s")) value = strings.getEntryAt(Integer.parseInt(value.trim()));
        out.append(sheet).append('\t').append(ref).append('\t').append(value).append('\n');
      }
    }
  }

  @SuppressWarnings("deprecation")
  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder();
    try (OPCPackage pkg = OPCPackage.open(args[0], PackageAccess.READ)) {
      XSSFReader reader = new XSSFReader(pkg);
      ReadOnlySharedStringsTable strings = new ReadOnlySharedStringsTable(pkg);
      XSSFReader.SheetIterator sheets = (XSSFReader.SheetIterator) reader.getSheetsData();
      while (sheets.hasNext()) {
        try (InputStream in = sheets.next()) {
          SAXParserFactory factory = SAXParserFactory.newInstance();
          factory.setNamespaceAware(true);
          factory.newSAXParser().parse(in, new Handler(out, sheets.getSheetName(), strings));
        }
      }
    } catch (Exception e) {
      out.append("ERROR\t").append(e).append('\n');
    }
    System.out.print(out);
  }
}
