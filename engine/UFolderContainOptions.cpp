/*
 * Registers a creator for "TFolderContainOptions" with the session object factory, then keeps one
 * set of folder options and one set of export options for the destination type, from which each
 * item's file destination is derived. Saving, loading and comparing each handle the folder
 * settings, then the format settings, then the large-object settings.
 */
#include "engine/UFolderContainOptions.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFileDestOptions.h"

namespace {
// The lambda runs once during static initialization, so the creator is registered before any
// session asks for it.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "TFolderContainOptions", [](const TCreatorArgs& a) { return new TFolderContainOptions(a.TypeText); });
  return true;
}();
}  // namespace

TFolderContainOptions::TFolderContainOptions(const std::string& destType)
    : FDestType(destType),
      FFolderOptions(std::make_unique<TDestFolderOptions>()),
      FExportOptions(CurrentFactory().NewFileExportOptions(destType)) {}

TFolderContainOptions::~TFolderContainOptions() = default;

void TFolderContainOptions::ConfigItemDest(TDestOptions* destOptions, const TReferableItems& items) {
  auto* dest = dynamic_cast<TFileDestOptions*>(destOptions);
  // Only a file destination can take a path inside the folder.
  if (!dest) throw EInvalidCast("Invalid class typecast");
  // The extension is the container's: a "CsvSet" export writes ".csv" files
  // (the item's own options never load a file type).
  dest->FDestFileOptions->FDestFile = FFolderOptions->FDestFolder + "/" + MakeItemFileName(items.ItemName) + "." +
                                      FExportOptions->GetDefaultExt();
  // Each item gets the folder's path, e.g. folder "out" with a csv export gives
  // "out/<MakeItemFileName(name)>.csv".
  dest->FDestFileOptions->FEncoding = FFolderOptions->FEncoding;
  dest->FExportOptions->Assign(FExportOptions.get());
  // Large-object settings go by their own call, as they are saved, loaded and compared separately.
  dest->FExportOptions->AssignLobOptions(*FExportOptions);
  dest->FExportOptions->SetItemName(items.DefaultDestName);
}

void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FFolderOptions->SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
  FExportOptions->SaveLobOptions(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FFolderOptions->LoadFromFile(fileName, section);
  FExportOptions->LoadFromFile(fileName, section);
  FExportOptions->LoadLobOptions(fileName, section);
}

bool TFolderContainOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TFolderContainOptions>(other);
  // A difference in the large-object settings alone makes the two containers differ.
  return FFolderOptions->SameAs(o.FFolderOptions.get()) && FExportOptions->SameAs(o.FExportOptions.get()) &&
         FExportOptions->LobOptionsSameAs(*o.FExportOptions);
}
