#include "excel/UExcelFolderContainOptions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include "engine/UDestFileOptions.h"
#include "engine/UFileDestOptions.h"
#include "excel/UExcelExportOptions.h"

#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

TExcelFolderContainOptions::TExcelFolderContainOptions() = default;

void TExcelFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", FDestFolder);
  ini.WriteString(section, "FileType", FFileType);
  ini.WriteInteger(section, "RecordLimit", FRecordLimit);
  ini.UpdateFile();
}

void TExcelFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FDestFolder = ini.ReadString(section, "DestFolder", "");
  if (FDestFolder.empty()) FDestFolder = ini.ReadString(section, "DataFolder", "");
  FFileType = ini.ReadString(section, "FileType", "");
  // The file type is one of the page's captions (any letter case), or none
  // ("Xls (Excel)"): another text would silently give other files.
  if (!FFileType.empty()) {
    const char* const types[] = {"Xls (Excel)", "Xlsx (Excel 2007)"};
    const auto known = std::find_if(std::begin(types), std::end(types),
                                    [&](const char* type) { return SameText(type, FFileType); });
    if (known == std::end(types))
      throw EConvertError("Unknown file type \"" + LogValueText(FFileType) +
                          "\" in the key \"FileType\": use one of \"Xls (Excel)\", \"Xlsx (Excel 2007)\".");
    FFileType = *known;
  }
  FRecordLimit = ReadIntegerInRange(ini, section, "RecordLimit", 65536, 0, INT32_MAX);
}

bool TExcelFolderContainOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TExcelFolderContainOptions>(other);
  return FFileType == o.FFileType && FRecordLimit == o.FRecordLimit && FDestFolder == o.FDestFolder;
}

std::string TExcelFolderContainOptions::GetFileExt() const {
  // A session without a file type (or with one the page does not offer) is
  // shown as the page's first item, "Xls (Excel)", and writes what it shows;
  // a bare "name." would be a file no program opens as a workbook.
  return FFileType == "Xlsx (Excel 2007)" ? "xlsx" : "xls";
}

void TExcelFolderContainOptions::ConfigItemDest(TDestOptions* destOptions, const TReferableItems& items) {
  auto* dest = dynamic_cast<TFileDestOptions*>(destOptions);
  auto* excel = dest ? dynamic_cast<TExcelExportOptions*>(dest->FExportOptions.get()) : nullptr;
  if (!excel) throw EInvalidCast("Invalid class typecast");
  excel->FSheetName = items.DefaultDestName;
  dest->FDestFileOptions->FDestFile = FDestFolder + "/" + MakeItemFileName(items.ItemName) + "." + GetFileExt();
  excel->FReplaceExistFile = true;
  excel->FSaveType = "Replace";
  excel->FRecordLimit = FRecordLimit;
}

KX_REGISTER_CLASS(UExcelFolderContainOptions, TExcelFolderContainOptions);
