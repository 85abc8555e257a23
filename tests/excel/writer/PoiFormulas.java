// Reads XLS workbooks with Apache POI (HSSF) and evaluates every formula.
// One line per workbook fact, tab-separated, each starting with the file:
//   <file> CELL <sheet>!<cell> <formula> <value>
//   <file> NAME <name> <sheet or ""> <formula>
//   <file> ERROR <what POI raised>
// With --cached first, also the result the file keeps for each formula:
//   <file> CACHED <sheet>!<cell> <result, an error as its text>
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.CellValue;
import org.apache.poi.ss.usermodel.FormulaError;
import org.apache.poi.ss.usermodel.FormulaEvaluator;
import org.apache.poi.ss.usermodel.Name;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiFormulas {
  public static void main(String[] args) {
    boolean cached = args.length > 0 && args[0].equals("--cached");
    for (String file : args) {
      if (file.equals("--cached")) continue;
      StringBuilder out = new StringBuilder();
      try (FileInputStream in = new FileInputStream(file); HSSFWorkbook book = new HSSFWorkbook(in)) {
        FormulaEvaluator evaluator = book.getCreationHelper().createFormulaEvaluator();
        for (Name n : book.getAllNames()) {
          String scope = n.getSheetIndex() >= 0 ? book.getSheetName(n.getSheetIndex()) : "";
          String formula;
          try {
            formula = n.getRefersToFormula();
          } catch (IllegalStateException e) {
            formula = "(" + e.getMessage() + ")";  // a function or macro name
          }
          out.append(file).append("\tNAME\t").append(n.getNameName()).append('\t').append(scope).append('\t')
              .append(formula).append('\n');
        }
        for (Sheet sheet : book) {
          for (Row row : sheet) {
            for (Cell cell : row) {
              if (cell.getCellType() != CellType.FORMULA) continue;
              CellValue v = evaluator.evaluate(cell);
              String value = v.getCellType() == CellType.NUMERIC ? String.valueOf(v.getNumberValue())
                                                                   : v.formatAsString();
              out.append(file).append("\tCELL\t").append(sheet.getSheetName()).append('!')
                  .append(cell.getAddress().formatAsString()).append('\t').append(cell.getCellFormula())
                  .append('\t').append(value).append('\n');
              if (cached) {
                CellType kept = cell.getCachedFormulaResultType();
                String result = kept == CellType.NUMERIC ? String.valueOf(cell.getNumericCellValue())
                    : kept == CellType.STRING ? cell.getStringCellValue()
                    : kept == CellType.BOOLEAN ? String.valueOf(cell.getBooleanCellValue())
                    : FormulaError.forInt(cell.getErrorCellValue()).getString();
                out.append(file).append("\tCACHED\t").append(sheet.getSheetName()).append('!')
                    .append(cell.getAddress().formatAsString()).append('\t').append(result).append('\n');
              }
            }
          }
        }
        System.out.print(out);
      } catch (Throwable e) {
        System.out.println(file + "\tERROR\t" + e);
      }
    }
  }
}
