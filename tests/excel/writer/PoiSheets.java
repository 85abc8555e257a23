// Reads XLS workbooks with Apache POI (HSSF) sheet by sheet. One line per
// sheet, tab-separated, starting with the file:
//   <file> SHEET <name> rows=<n> frozen=<true|false> shapes=<n> state=<visible|hidden|veryHidden>
//       links=<cell address ...>
//   <file> ERROR <what POI raised>
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Hyperlink;
import org.apache.poi.ss.util.CellReference;
import org.apache.poi.ss.util.PaneInformation;

public class PoiSheets {
  public static void main(String[] args) {
    for (String file : args) {
      StringBuilder out = new StringBuilder();
      try (FileInputStream in = new FileInputStream(file); HSSFWorkbook book = new HSSFWorkbook(in)) {
        for (int i = 0; i < book.getNumberOfSheets(); ++i) {
          HSSFSheet sheet = book.getSheetAt(i);
          PaneInformation pane = sheet.getPaneInformation();
          HSSFPatriarch drawing = sheet.getDrawingPatriarch();
          StringBuilder links = new StringBuilder();
          for (Hyperlink link : sheet.getHyperlinkList())
            links.append(' ').append(new CellReference(link.getFirstRow(), link.getFirstColumn()).formatAsString())
                .append(' ').append(link.getAddress());
          out.append(file).append("\tSHEET\t").append(sheet.getSheetName())
              .append("\trows=").append(sheet.getPhysicalNumberOfRows())
              .append("\tfrozen=").append(pane != null && pane.isFreezePane())
              .append("\tshapes=").append(drawing == null ? 0 : drawing.getChildren().size())
              .append("\tstate=")
              .append(book.isSheetVeryHidden(i) ? "veryHidden" : book.isSheetHidden(i) ? "hidden" : "visible")
              .append("\tlinks=").append(links.toString().trim()).append('\n');
        }
        System.out.print(out);
      } catch (Throwable e) {
        System.out.println(file + "\tERROR\t" + e);
      }
    }
  }
}
