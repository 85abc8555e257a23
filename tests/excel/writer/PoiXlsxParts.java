// Opens an XLSX workbook with Apache POI's streaming reader (XSSFReader; the
// OOXML schema classes of Debian's POI are incomplete, so its styles table
// can not be built) and parses the workbook part, the styles part, the shared
// strings and every sheet as POI finds them through the package's
// relationships. Prints what POI raised and exits 1 when it fails; prints
// nothing else.
import java.io.InputStream;
import javax.xml.parsers.SAXParserFactory;
import org.apache.poi.openxml4j.opc.OPCPackage;
import org.apache.poi.openxml4j.opc.PackageAccess;
import org.apache.poi.xssf.eventusermodel.XSSFReader;
import org.xml.sax.helpers.DefaultHandler;

public class PoiXlsxParts {
  public static void main(String[] args) {
    SAXParserFactory factory = SAXParserFactory.newInstance();
    factory.setNamespaceAware(true);
    try (OPCPackage pkg = OPCPackage.open(args[0], PackageAccess.READ)) {
      XSSFReader reader = new XSSFReader(pkg);
      try (InputStream part = reader.getWorkbookData()) {
        factory.newSAXParser().parse(part, new DefaultHandler());
      }
      try (InputStream part = reader.getStylesData()) {
        factory.newSAXParser().parse(part, new DefaultHandler());
      }
      try (InputStream part = reader.getSharedStringsData()) {
        if (part != null) factory.newSAXParser().parse(part, new DefaultHandler());
      }
      XSSFReader.SheetIterator sheets = (XSSFReader.SheetIterator) reader.getSheetsData();
      while (sheets.hasNext()) {
        try (InputStream sheet = sheets.next()) {
          factory.newSAXParser().parse(sheet, new DefaultHandler());
        }
      }
    } catch (Throwable e) {
      System.out.println(args[0] + ": " + e);
      System.exit(1);
    }
  }
}
