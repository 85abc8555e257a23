// Makes the XLS fixture of Apache POI (HSSF) with sheet features:
//   MakeXlsFeatureFixtures <features.xls>
// "Data": a header and five rows, a conditional format over A2:A6 (> 3);
// "Prot": protected with the password "secret";
// "Summary": a conditional format over A1:A5 (> 2) and a validation of
// B1:B5 (a whole number from 1 to 10);
// "Filter": an auto-filter over A1:C6.
import java.io.FileOutputStream;
import org.apache.poi.hssf.usermodel.HSSFConditionalFormattingRule;
import org.apache.poi.hssf.usermodel.HSSFDataValidation;
import org.apache.poi.hssf.usermodel.HSSFDataValidationHelper;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFSheetConditionalFormatting;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.ComparisonOperator;
import org.apache.poi.ss.usermodel.DataValidationConstraint;
import org.apache.poi.ss.usermodel.FillPatternType;
import org.apache.poi.ss.usermodel.IndexedColors;
import org.apache.poi.ss.usermodel.PatternFormatting;
import org.apache.poi.ss.util.CellRangeAddress;
import org.apache.poi.ss.util.CellRangeAddressList;

public class MakeXlsFeatureFixtures {
  static void greaterThan(HSSFSheet sheet, String range, String value) {
    HSSFSheetConditionalFormatting cf = sheet.getSheetConditionalFormatting();
    HSSFConditionalFormattingRule rule = cf.createConditionalFormattingRule(ComparisonOperator.GT, value);
    PatternFormatting fill = rule.createPatternFormatting();
    fill.setFillBackgroundColor(IndexedColors.RED.getIndex());
    fill.setFillPattern(FillPatternType.SOLID_FOREGROUND.getCode());
    cf.addConditionalFormatting(new CellRangeAddress[] {CellRangeAddress.valueOf(range)}, rule);
  }

  public static void main(String[] args) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      HSSFSheet data = book.createSheet("Data");
      data.createRow(0).createCell(0).setCellValue("v");
      data.getRow(0).createCell(1).setCellValue("name");
      for (int i = 1; i <= 5; ++i) {
        data.createRow(i).createCell(0).setCellValue(i);
        data.getRow(i).createCell(1).setCellValue("n" + i);
      }
      greaterThan(data, "A2:A6", "3");
      HSSFSheet prot = book.createSheet("Prot");
      prot.createRow(0).createCell(0).setCellValue("protected");
      prot.protectSheet("secret");
      HSSFSheet summary = book.createSheet("Summary");
      for (int i = 0; i < 5; ++i) summary.createRow(i).createCell(0).setCellValue(i + 1);
      greaterThan(summary, "A1:A5", "2");
      HSSFDataValidationHelper helper = new HSSFDataValidationHelper(summary);
      DataValidationConstraint whole = helper.createIntegerConstraint(
          DataValidationConstraint.OperatorType.BETWEEN, "1", "10");
      HSSFDataValidation validation =
          (HSSFDataValidation) helper.createValidation(whole, new CellRangeAddressList(0, 4, 1, 1));
      validation.setShowErrorBox(true);
      summary.addValidationData(validation);
      HSSFSheet filter = book.createSheet("Filter");
      String[] head = {"k", "x", "y"};
      filter.createRow(0);
      for (int c = 0; c < 3; ++c) filter.getRow(0).createCell(c).setCellValue(head[c]);
      for (int r = 1; r <= 5; ++r) {
        filter.createRow(r).createCell(0).setCellValue("k" + r);
        filter.getRow(r).createCell(1).setCellValue(r);
        filter.getRow(r).createCell(2).setCellValue(r * 2);
      }
      filter.setAutoFilter(CellRangeAddress.valueOf("A1:C6"));
      try (FileOutputStream out = new FileOutputStream(args[0])) {
        book.write(out);
      }
    }
  }
}
