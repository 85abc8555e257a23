// Reads XLS workbooks with Apache POI (HSSF): per sheet its protection, its
// conditional formats, validations, shapes and comments; the defined names.
// One line each, tab-separated, starting with the file:
//   <file> SHEET <name> protected=<b> objects=<b> scenarios=<b> hash=<hex> cf=<n> dv=<n> shapes=<n> comments=<n>
//   <file> NAME <name> <sheet index, -1 for the workbook> <formula>
//   <file> ERROR <sheet or "book"> <what POI raised>
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFName;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public class PoiFeatures {
  public static void main(String[] args) {
    for (String file : args) {
      StringBuilder out = new StringBuilder();
      try (FileInputStream in = new FileInputStream(file); HSSFWorkbook book = new HSSFWorkbook(in)) {
        for (int i = 0; i < book.getNumberOfSheets(); ++i) {
          HSSFSheet sheet = book.getSheetAt(i);
          try {
            HSSFPatriarch drawing = sheet.getDrawingPatriarch();
            out.append(file).append("\tSHEET\t").append(sheet.getSheetName())
                .append("\tprotected=").append(sheet.getProtect())
                .append("\tobjects=").append(sheet.getObjectProtect())
                .append("\tscenarios=").append(sheet.getScenarioProtect())
                .append("\thash=").append(String.format("%04X", sheet.getPassword() & 0xFFFF))
                .append("\tcf=").append(sheet.getSheetConditionalFormatting().getNumConditionalFormattings())
                .append("\tdv=").append(sheet.getDataValidations().size())
                .append("\tshapes=").append(drawing == null ? 0 : drawing.getChildren().size())
                .append("\tcomments=").append(sheet.getCellComments().size()).append('\n');
          } catch (Throwable e) {
            out.append(file).append("\tERROR\t").append(sheet.getSheetName()).append('\t').append(e).append('\n');
          }
        }
        for (HSSFName name : book.getAllNames())
          out.append(file).append("\tNAME\t").append(name.getNameName()).append('\t').append(name.getSheetIndex())
              .append('\t').append(name.getRefersToFormula()).append('\n');
        System.out.print(out);
      } catch (Throwable e) {
        System.out.println(file + "\tERROR\tbook\t" + e);
      }
    }
  }
}
