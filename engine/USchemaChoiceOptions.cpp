/*
 * Holds a schema and the tables chosen in it for a many-item source. Saving, loading and comparing
 * each go through the schema options first and then the items options, so both write to the same
 * section. For a run, ConfigSourceOptions points a table source at one chosen item at a time, by
 * index. The source database's dictionary builds the statement that shows an item's rows.
 */
#include "engine/USchemaChoiceOptions.h"

#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UTableSourceOptions.h"

KX_REGISTER_CLASS(USchemaChoiceOptions, TSchemaChoiceOptions);

TSchemaChoiceOptions::TSchemaChoiceOptions()
    : FSchemaOptions(std::make_unique<TSourceSchemaOptions>()),
      FItemsOptions(std::make_unique<TSourceItemsOptions>()) {}

void TSchemaChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSchemaOptions->SaveToFile(fileName, section);
  FItemsOptions->SaveToFile(fileName, section);
}

void TSchemaChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSchemaOptions->LoadFromFile(fileName, section);
  FItemsOptions->LoadFromFile(fileName, section);
}

bool TSchemaChoiceOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TSchemaChoiceOptions>(other);
  return FSchemaOptions->SameAs(o.FSchemaOptions.get()) && FItemsOptions->SameAs(o.FItemsOptions.get());
}

std::string TSchemaChoiceOptions::GetFirstItem() { return FItemsOptions->FItems[0]; }

// The loop finds the exact spelling first, so a name such as "Mixed" finds itself even when
// "mixed" comes earlier in the list; only then does the list's own IndexOf search.
int TSchemaChoiceOptions::IndexOfItem(const std::string& name) {
  const TStringList& items = FItemsOptions->FItems;
  for (int i = 0; i < items.Count(); ++i)
    if (items[i] == name) return i;
  return items.IndexOf(name);
}

void TSchemaChoiceOptions::ConfigSourceOptions(TSourceOptions* sourceOptions, int index) {
  auto* table = CheckedCast<TTableSourceOptions>(sourceOptions);
  table->SetSourceSchema(FSchemaOptions->FSchema);
  // The views the choice lists are the source's too (a session keeps them).
  table->FSchemaOptions->FShowViews = FSchemaOptions->FShowViews;
  table->FTableOptions->FShowViews = FSchemaOptions->FShowViews;
  table->SetSourceTable(FItemsOptions->FItems[index]);
}

std::string TSchemaChoiceOptions::GetItemSelectAllSql(const std::string& item) {
  if (!SourceDBObjectFactory) throw Exception("No source database");
  TDBDictionary* dictionary = SourceDBObjectFactory->GetDBDictionary();
  const std::string& schema = FSchemaOptions->FSchema;
  // An empty schema is replaced by the connection's database name, so the table name is still
  // qualified.
  return dictionary->GetSelectAllSql(schema.empty() ? dictionary->GetDatabaseName() : schema, item);
}

std::string TSchemaChoiceOptions::GetChoiceDescription() {
  // With no source database, an empty schema is returned as it is.
  if (!FSchemaOptions->FSchema.empty() || !SourceDBObjectFactory) return FSchemaOptions->FSchema;
  return SourceDBObjectFactory->GetDBDictionary()->GetDatabaseName();
}
