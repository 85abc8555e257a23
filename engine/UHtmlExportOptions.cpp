/*
 * Binds the HTML format to the export options: CreateDataWriter makes a fresh THtmlWriter, and
 * ApplyToWriter hands it the table structure before a run. The default extension is "html".
 * Nothing is saved, loaded or copied, and SameAs returns true without looking at the other object.
 */
#include "engine/UHtmlExportOptions.h"

#include "engine/UHtmlWriter.h"
#include "platform/rtl/ClassRegistry.h"

THtmlExportOptions::THtmlExportOptions() = default;

void THtmlExportOptions::SaveToFile(const std::string&, const std::string&) {}
void THtmlExportOptions::LoadFromFile(const std::string&, const std::string&) {}
bool THtmlExportOptions::SameAs(TDataConvertModel*) { return true; }
void THtmlExportOptions::Assign(TFileExportOptions*) {}
void THtmlExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<THtmlWriter>(); }

void THtmlExportOptions::ApplyToWriter() {
  static_cast<THtmlWriter*>(FDataWriter.get())->SetTableStruct(FTableStruct.get());
}

std::string THtmlExportOptions::GetDefaultExt() { return "html"; }

KX_REGISTER_CLASS(UHtmlExportOptions, THtmlExportOptions);
