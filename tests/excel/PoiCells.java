// Reads an XLS workbook with Apache POI (HSSF) and prints its sheets as JSON
// on one line, as read_workbook.py compares them:
//   [{"name": <sheet name>, "rows": [[cell, ...], ...]}, ...]
// a cell is a number, a string or null (no cell); only ASCII is printed
// (everything else as \\u escapes), so no encoding stands between POI and the
// comparison.
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiCells {
  static void text(StringBuilder out, String s) {
    out.append('"');
    for (int i = 0; i < s.length(); ++i) {
      char c = s.charAt(i);
      if (c == '"' || c == '\\')
        out.append('\\').append(c);
      else if (c < 0x20 || c > 0x7E)
        out.append(String.format("\\u%04x", (int) c));
      else
        out.append(c);
    }
    out.append('"');
  }

  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder("[");
    try (FileInputStream in = new FileInputStream(args[0]); HSSFWorkbook book = new HSSFWorkbook(in)) {
      for (int s = 0; s < book.getNumberOfSheets(); ++s) {
        Sheet sheet = book.getSheetAt(s);
        if (s > 0) out.append(',');
        out.append("{\"name\":");
        text(out, sheet.getSheetName());
        out.append(",\"rows\":[");
        for (int r = 0; r <= sheet.getLastRowNum(); ++r) {
          if (r > 0) out.append(',');
          out.append('[');
          Row row = sheet.getRow(r);
          for (int c = 0; row != null && c < row.getLastCellNum(); ++c) {
            if (c > 0) out.append(',');
            Cell cell = row.getCell(c);
            if (cell == null || cell.getCellType() == CellType.BLANK)
              out.append("null");
            else if (cell.getCellType() == CellType.NUMERIC)
              out.append(cell.getNumericCellValue());
            else if (cell.getCellType() == CellType.STRING)
              text(out, cell.getStringCellValue());
            else
              throw new Exception("cell type " + cell.getCellType() + " at " + sheet.getSheetName() + "!" + r + "," + c);
          }
          out.append(']');
        }
        out.append("]}");
      }
    }
    System.out.println(out.append(']'));
  }
}
