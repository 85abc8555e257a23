// Makes the XLS fixtures of Apache POI (HSSF) for the rewrite tests:
//   MakeXlsFixtures <frozen.xls> <encrypted.xls>
// frozen.xls: "Data" (a header and five rows) with its top row frozen, and
// "Other" with its first column and top two rows frozen.
// encrypted.xls: one sheet, saved with the password to open "secret".
import java.io.FileOutputStream;
import org.apache.poi.hssf.record.crypto.Biff8EncryptionKey;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public class MakeXlsFixtures {
  public static void main(String[] args) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      HSSFSheet data = book.createSheet("Data");
      data.createRow(0).createCell(0).setCellValue("v");
      data.getRow(0).createCell(1).setCellValue("name");
      for (int i = 1; i <= 5; ++i) {
        data.createRow(i).createCell(0).setCellValue(i);
        data.getRow(i).createCell(1).setCellValue("n" + i);
      }
      data.createFreezePane(0, 1);
      HSSFSheet other = book.createSheet("Other");
      other.createRow(0).createCell(0).setCellValue("kept");
      other.createFreezePane(1, 2);
      try (FileOutputStream out = new FileOutputStream(args[0])) {
        book.write(out);
      }
    }
    try (HSSFWorkbook book = new HSSFWorkbook()) {
      book.createSheet("Data").createRow(0).createCell(0).setCellValue("secret data");
      Biff8EncryptionKey.setCurrentUserPassword("secret");
      try (FileOutputStream out = new FileOutputStream(args[1])) {
        book.write(out);
      } finally {
        Biff8EncryptionKey.setCurrentUserPassword(null);
      }
    }
  }
}
