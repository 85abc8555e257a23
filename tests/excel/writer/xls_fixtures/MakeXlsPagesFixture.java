// Makes the XLS fixture of Apache POI (HSSF) with page settings, a
// hyperlink and a cell style of its own:
//   MakeXlsPagesFixture <pages.xls>
// "Data": a header and five rows; "Pages": pages numbered from 7, landscape,
// a URL hyperlink on A2 and a cell in the style "Boxed" (a thin border, a
// yellow fill) on A3; "Pages" is the sheet the workbook opens on.
import java.io.FileOutputStream;
import org.apache.poi.common.usermodel.HyperlinkType;
import org.apache.poi.hssf.usermodel.HSSFCell;
import org.apache.poi.hssf.usermodel.HSSFCellStyle;
import org.apache.poi.hssf.usermodel.HSSFHyperlink;
import org.apache.poi.hssf.usermodel.HSSFPrintSetup;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.BorderStyle;
import org.apache.poi.ss.usermodel.FillPatternType;
import org.apache.poi.ss.usermodel.IndexedColors;

public class MakeXlsPagesFixture {
  public static void main(String[] args) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      HSSFSheet data = book.createSheet("Data");
      data.createRow(0).createCell(0).setCellValue("v");
      data.getRow(0).createCell(1).setCellValue("name");
      for (int i = 1; i <= 5; ++i) {
        data.createRow(i).createCell(0).setCellValue(i);
        data.getRow(i).createCell(1).setCellValue("n" + i);
      }
      HSSFSheet pages = book.createSheet("Pages");
      pages.createRow(0).createCell(0).setCellValue("pages from 7");
      HSSFPrintSetup setup = pages.getPrintSetup();
      setup.setUsePage(true);
      setup.setPageStart((short) 7);
      setup.setLandscape(true);
      HSSFCell linked = pages.createRow(1).createCell(0);
      linked.setCellValue("a link");
      HSSFHyperlink link = book.getCreationHelper().createHyperlink(HyperlinkType.URL);
      link.setAddress("https://example.com/page");
      linked.setHyperlink(link);
      HSSFCellStyle boxed = book.createCellStyle();
      boxed.setBorderBottom(BorderStyle.THIN);
      boxed.setFillForegroundColor(IndexedColors.YELLOW.getIndex());
      boxed.setFillPattern(FillPatternType.SOLID_FOREGROUND);
      boxed.setUserStyleName("Boxed");
      HSSFCell styled = pages.createRow(2).createCell(0);
      styled.setCellValue("boxed");
      styled.setCellStyle(book.createCellStyle());
      styled.getCellStyle().cloneStyleFrom(boxed);
      book.setActiveSheet(1);
      book.setSelectedTab(1);
      data.setSelected(false);
      try (FileOutputStream out = new FileOutputStream(args[0])) {
        book.write(out);
      }
    }
  }
}
