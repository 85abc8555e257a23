/*
 * Keeps the Excel format's export settings, writes them to and reads them from one section of an
 * ini file, and compares or copies them between objects of this class. It also makes the Excel
 * writer and pushes the settings into it. CreateDataWriter must run before ApplyToWriter:
 * GetExcelWriter casts the owned writer back to TDirectExcelWriter, and ApplyToWriter sends it the
 * settings, the backup request and the table structure.
 */
#include "excel/UExcelExportOptions.h"

#include <cstdint>
#include "excel/UDirectExcelWriter.h"

#include "foundation/UMyIniFile.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

TExcelExportOptions::TExcelExportOptions() = default;

void TExcelExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SheetName", FSheetName);
  ini.WriteString(section, "SaveType", FSaveType);
  ini.WriteInteger(section, "RecordLimit", FRecordLimit);
  // BoolToStr writes the text that StrToBoolDef in LoadFromFile reads back.
  ini.WriteString(section, "ReplaceExistFile", BoolToStr(FReplaceExistFile));
  ini.UpdateFile();
}

void TExcelExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  // The name is expanded to a full path before reading, while SaveToFile opens the name as it is
  // given.
  TMyIniFile ini(ExpandFileName(fileName));
  FSheetName = ini.ReadString(section, "SheetName", "");
  FSaveType = ini.ReadString(section, "SaveType", "");
  // 0: as many as the format's sheet holds.
  FRecordLimit = ReadIntegerInRange(ini, section, "RecordLimit", 65536, 0, INT32_MAX);
  // Text that StrToBoolDef cannot read gives false, the same as a missing key.
  FReplaceExistFile = StrToBoolDef(ini.ReadString(section, "ReplaceExistFile", "0"), false);
}

bool TExcelExportOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TExcelExportOptions>(other);
  return FSheetName == o.FSheetName && FSaveType == o.FSaveType && FRecordLimit == o.FRecordLimit &&
         FReplaceExistFile == o.FReplaceExistFile;
}

void TExcelExportOptions::Assign(TFileExportOptions* other) {
  auto& o = SameAsCast<TExcelExportOptions>(other);
  FSheetName = o.FSheetName;
  FSaveType = o.FSaveType;
  FRecordLimit = o.FRecordLimit;
  FReplaceExistFile = o.FReplaceExistFile;
}

// The static_cast in GetExcelWriter depends on the writer made here being a TDirectExcelWriter.
void TExcelExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<TDirectExcelWriter>(); }

TDirectExcelWriter* TExcelExportOptions::GetExcelWriter() const {
  return static_cast<TDirectExcelWriter*>(FDataWriter.get());
}

void TExcelExportOptions::ApplyToWriter() {
  TDirectExcelWriter* w = GetExcelWriter();
  w->SetSheetName(FSheetName);
  w->SetRecordLimit(FRecordLimit);
  w->SetSaveType(FSaveType);
  // A target there when the writer checks it is kept as the backup (the
  // writer looks once, to decide that and whether it writes a new workbook).
  w->BackupTargetFile(FReplaceExistFile);
  // Only the pointer is passed, so ownership of the structure does not move to the writer.
  w->SetTableStruct(FTableStruct.get());
}

std::string TExcelExportOptions::GetSummary() { return "Sheet: " + FSheetName; }

KX_REGISTER_CLASS(UExcelExportOptions, TExcelExportOptions);
