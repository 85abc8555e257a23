#include "engine/UItemMapDestColumnOptions.h"

#include "foundation/URttiUtil.h"

KX_REGISTER_CLASS(UFileItemMapDestColumnOptions, TFileItemMapDestColumnOptions);

void TFileItemMapDestColumnOptions::InitDestItems(const std::string& sourceName) {
  (void)sourceName;
  TSourceOptions* source = FSourceSetOptions->FSourceOptions.get();
  if (!source->FMapColumns) FDestSetOptions->FDestOptions->FItemNames = source->FOriginColumnNames;
}

std::string TFileItemMapDestColumnOptions::GetDefaultDestName(int index) {
  auto* set = CheckedCast<TNItemSourceSetOptions>(FSourceSetOptions);
  return set->GetDestItemName((*FItems)[static_cast<size_t>(index)]->SourceName);
}
