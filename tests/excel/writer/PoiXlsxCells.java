// Reads XLSX workbooks with Apache POI's streaming reader (XSSFReader; the
// OOXML schema classes of Debian's POI are incomplete) and lists the formula
// cells and defined names. One line per fact, tab-separated, each starting
// with the file:
//   <file> CELL <sheet>!<cell> <formula> <kept result, or "">
//   <file> NAME <name> <formula>
//   <file> ERROR <what POI raised>
import java.io.InputStream;
import javax.xml.parsers.SAXParserFactory;
import org.apache.poi.openxml4j.opc.OPCPackage;
import org.apache.poi.openxml4j.opc.PackageAccess;
import org.apache.poi.xssf.eventusermodel.XSSFReader;
import org.xml.sax.Attributes;
import org.xml.sax.helpers.DefaultHandler;

public class PoiXlsxCells {
  static class Handler extends DefaultHandler {
    final StringBuilder out;
    final String prefix;
    String ref = "", text = "", formula = null, value = null, name = null;
    StringBuilder chars = new StringBuilder();

    Handler(StringBuilder out, String prefix) {
      this.out = out;
      this.prefix = prefix;
    }

    @Override
    public void startElement(String uri, String local, String qName, Attributes a) {
      chars.setLength(0);
      if (local.equals("c")) {
        ref = a.getValue("r");
        formula = null;
        value = null;
      } else if (local.equals("definedName")) {
        name = a.getValue("name");
      }
    }

    @Override
    public void characters(char[] ch, int start, int length) {
      chars.append(ch, start, length);
    }

    @Override
    public void endElement(String uri, String local, String qName) {
      if (local.equals("f")) formula = chars.toString();
      if (local.equals("v")) value = chars.toString();
      if (local.equals("c") && formula != null)
        out.append(prefix).append("CELL\t").append(text).append('!').append(ref).append('\t').append(formula)
            .append('\t').append(value == null ? "" : value).append('\n');
      if (local.equals("definedName"))
        out.append(prefix).append("NAME\t").append(name).append('\t').append(chars).append('\n');
    }
  }

  public static void main(String[] args) {
    SAXParserFactory factory = SAXParserFactory.newInstance();
    factory.setNamespaceAware(true);
    for (String file : args) {
      StringBuilder out = new StringBuilder();
      String prefix = file + "\t";
      try (OPCPackage pkg = OPCPackage.open(file, PackageAccess.READ)) {
        XSSFReader reader = new XSSFReader(pkg);
        try (InputStream wb = reader.getWorkbookData()) {
          factory.newSAXParser().parse(wb, new Handler(out, prefix));
        }
        XSSFReader.SheetIterator sheets = (XSSFReader.SheetIterator) reader.getSheetsData();
        while (sheets.hasNext()) {
          try (InputStream sheet = sheets.next()) {
            Handler h = new Handler(out, prefix);
            h.text = sheets.getSheetName();
            factory.newSAXParser().parse(sheet, h);
          }
        }
        System.out.print(out);
      } catch (Throwable e) {
        System.out.println(file + "\tERROR\t" + e);
      }
    }
  }
}
