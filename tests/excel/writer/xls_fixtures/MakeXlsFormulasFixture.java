// Makes the XLS fixture of Apache POI (HSSF) with formulas on a sheet of
// their own:
//   MakeXlsFormulasFixture <formulas.xls>
// "Data": a header and five rows; "Calc": "total" and formulas over Data (a
// sum, a product, a text and a comparison), whose results POI leaves for the
// reader to work out on load, but for the text's, worked out here.
import java.io.FileOutputStream;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public class MakeXlsFormulasFixture {
  public static void main(String[] args) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      HSSFSheet data = book.createSheet("Data");
      data.createRow(0).createCell(0).setCellValue("v");
      data.getRow(0).createCell(1).setCellValue("name");
      for (int i = 1; i <= 5; ++i) {
        data.createRow(i).createCell(0).setCellValue(i);
        data.getRow(i).createCell(1).setCellValue("n" + i);
      }
      HSSFSheet calc = book.createSheet("Calc");
      calc.createRow(0).createCell(0).setCellValue("total");
      String[] formulas = {"SUM(Data!A2:A6)", "Data!A3*10", "Data!B2&\"!\"", "Data!A2>2"};
      for (int i = 0; i < formulas.length; ++i) calc.createRow(i + 1).createCell(0).setCellFormula(formulas[i]);
      // The text formula keeps its result, in a STRING record after it.
      book.getCreationHelper().createFormulaEvaluator().evaluateFormulaCell(calc.getRow(3).getCell(0));
      try (FileOutputStream out = new FileOutputStream(args[0])) {
        book.write(out);
      }
    }
  }
}
