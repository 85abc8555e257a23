/*
 * Builds a workbook model as the export does, saves it through the XLSX writer into memory, and
 * unpacks the package into named entries. The Book constructor sets up the model; AddSheet appends
 * sheets; Save computes each sheet's dimension and calls BeforeWrite before the writer runs.
 * Entries and Entry read the bytes back, and Xml turns one-tag-a-line expected text into the
 * writer's line ends.
 */
#include "XlsxTestSupport.h"

#include "ooxml/XLSZip.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"

namespace xlsxtest {

double FixedNow() { return XmlStrToDateTime("2024-05-06T07:08:09Z"); }

Book::Book(int APaperSize, bool AUseClock) {
  Manager.CreateData();
  Manager.SetVersion(xvExcel2007);
  if (APaperSize >= 0) Manager.SetDefaultPaperSize(uint8_t(APaperSize));
  if (AUseClock) Manager.Clock = FixedNow;
}

TWbDataWorksheet* Book::AddSheet(const std::string& AName) {
  TWbDataWorksheet* s = Manager.Worksheets()->Add(-1);
  s->Name = AName;
  // The sheet takes the model's default paper size when it is added, so the constructor's
  // SetDefaultPaperSize has already applied.
  s->PageSetup.PaperSize = Manager.DefaultPaperSize();
  return s;
}

std::string Book::Save() {
  for (int i = 0; i < Manager.Worksheets()->Count(); ++i) Manager.Worksheets()->GetItems(i)->Cells().CalcDimension();
  Manager.BeforeWrite();
  TMemoryStream out;
  TXLSWriteXLSX writer(&Manager, nullptr);
  writer.SaveToStream(out);
  return out.DataString();
}

std::vector<std::pair<std::string, std::string>> Entries(const std::string& APackage) {
  TStringStream in(APackage);
  TXLSZipArchive zip;
  zip.LoadFromStream(in);
  std::vector<std::pair<std::string, std::string>> result;
  for (int i = 0; i < zip.Count(); ++i) {
    TMemoryStream data;
    zip.GetItems(i)->ExtractToStream(data);
    result.emplace_back(zip.GetItems(i)->GetFileName(), data.DataString());
  }
  return result;
}

std::string Entry(const std::string& APackage, const std::string& AName) {
  for (auto& [name, data] : Entries(APackage))
    if (name == AName) return data;
  // An absent entry gives a marker naming it, so a failed comparison shows which entry was
  // missing.
  return "<missing " + AName + ">";
}

}  // namespace xlsxtest

namespace xlsxtest {
std::string Xml(const std::string& ALines) {
  std::string out;
  for (std::size_t i = 0; i < ALines.size(); ++i) {
    if (ALines[i] != '\n') {
      out += ALines[i];
      continue;
    }
    // A newline after a quote, as in `="x"\n`, or after a quote and a blank, becomes CR LF. Any
    // other newline becomes CR alone.
    if ((i >= 1 && ALines[i - 1] == '"') || (i >= 2 && ALines[i - 1] == ' ' && ALines[i - 2] == '"'))
      out += "\r\n";
    else
      out += '\r';
  }
  return out;
}
}  // namespace xlsxtest
