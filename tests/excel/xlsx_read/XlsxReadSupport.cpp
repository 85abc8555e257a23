#include "XlsxReadSupport.h"

#include "ooxml/XLSZip.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"

namespace xlsxread {

namespace {
double FixedNow() { return XmlStrToDateTime("2024-05-06T07:08:09Z"); }
}  // namespace

void Prepare(TXLSSpreadsheet& AWorkbook) {
  AWorkbook.Manager()->Clock = FixedNow;
  AWorkbook.Manager()->SetDefaultPaperSize(9);
}

std::string Save(TXLSSpreadsheet& AWorkbook) {
  TMemoryStream out;
  AWorkbook.WriteStream(out);
  return out.DataString();
}

void Load(TXLSSpreadsheet& AWorkbook, const std::string& APackage) {
  TStringStream in(APackage);
  AWorkbook.ReadStream(in, true);
}

std::string LoadError(const std::string& APackage) {
  TXLSSpreadsheet wb;
  try {
    Load(wb, APackage);
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::string();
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
  return "<missing " + AName + ">";
}

std::string Package(const std::vector<std::pair<std::string, std::string>>& AEntries) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  for (const auto& [name, text] : AEntries) {
    TStringStream data(text);
    zip.AddFile(name, data);
  }
  zip.Close();
  return out.DataString();
}

}  // namespace xlsxread
