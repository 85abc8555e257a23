/*
 * Builds the controllers of one session's pages and ties them together: the constructor creates
 * them through the current factory, attaches each to its model in the session, binds each to its
 * part of the composite package, and hooks the source, destination and field-map callbacks so a
 * change reaches the pages that depend on it. The form mapper keeps the same controllers in
 * creation order for bulk load, save and check. The save-load agent gets the mapper and the
 * session. The source key stored at each notification lets callers tell whether the source page
 * changed without telling the others.
 */
#include "ui/forms/wizard/UConvertSessionViewConfiguration.h"

#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USourceSetOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "ui/forms/wizard/UConvertRowsSelectController.h"
#include "ui/forms/wizard/UConvertSessionExecuteController.h"
#include "ui/forms/wizard/UConvertSessionSaveLoadAgent.h"
#include "ui/forms/wizard/UConvertUIPackage.h"
#include "ui/forms/wizard/UDestSetController.h"
#include "ui/forms/wizard/UFieldMapController.h"
#include "ui/forms/wizard/UItemMapController.h"
#include "ui/forms/wizard/UPreviewController.h"
#include "ui/forms/wizard/USourceSetController.h"

namespace {
// Runs once during static initialization so the factory can build this class by name; the session
// and package arrive in the creator args and are narrowed with CheckedCast to the types the
// constructor takes.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TConvertSessionViewConfiguration", [](const TCreatorArgs& a) {
    return new TConvertSessionViewConfiguration(CheckedCast<TConvertSession>(a.Session),
                                                CheckedCast<TConvertUIPackage>(a.Package));
  });
  return true;
}();
}  // namespace

void TConvertSessionFormMapper::LoadAll() {
  for (auto* c : FControllers) c->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveAll() {
  for (auto* c : FControllers) c->SaveSessionOptions();
}

bool TConvertSessionFormMapper::CheckAll() {
  // The first failing controller ends the loop, so later pages are not checked; with no
  // controllers the answer is true.
  for (auto* c : FControllers)
    if (!c->Check()) return false;
  return true;
}

// The steps in the body depend on each other: SetControllerOptions and InitControllers dereference
// the typed pointers that CreateControllers sets, and the mapper can only be filled once the
// controllers exist.
TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession* session, TConvertUIPackage* package)
    : FFormMapper(std::make_unique<TConvertSessionFormMapper>()),
      FSession(session),
      FPackage(package),
      FAgent(std::make_unique<TConvertSessionSaveLoadAgent>()) {
  // Only the mapper is handed over here; the agent's session is set in SetControllerOptions.
  FAgent->FFormMapper = FFormMapper.get();
  CreateControllers();
  // The mapper receives raw pointers in creation order: source, destination, item map, field map,
  // preview, rows select, execute, miscellaneous.
  for (auto& c : FControllers) FFormMapper->Add(c.get());
  SetControllerOptions();
  InitControllers();
}

// The mapper and the agent hold raw pointers to the controllers or to the mapper, so they are
// dropped before FControllers, which owns the controllers, is cleared.
TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() {
  FFormMapper.reset();
  FAgent.reset();
  FControllers.clear();
}

void TConvertSessionViewConfiguration::CreateControllers() {
  TConvertSessionObjectFactory& factory = CurrentFactory();
  TConvertTypeOptions* type = FSession->GetConvertTypeOptions();
  // Moves each new controller into FControllers, which owns it, and returns the raw pointer for
  // the typed field.
  auto keep = [this](auto controller) {
    auto* raw = controller.get();
    FControllers.emplace_back(std::move(controller));
    return raw;
  };
  FSourceSetController = keep(factory.NewSourceSetController<TSourceSetController>(type));
  // The callbacks capture this; they stay valid because this object owns the controllers that fire
  // them.
  FSourceSetController->FOnChange = [this](QObject*) { SourceChanged(); };
  FDestSetController = keep(factory.NewDestSetController<TDestSetController>(type));
  FDestSetController->FOnChange = [this](QObject*) { DestChanged(); };
  FItemMapController = keep(factory.NewItemMapController<TItemMapController>(type));
  // The field-map controller comes back untyped from the factory and is narrowed with Checked,
  // unlike the templated factory calls around it.
  FFieldMapController = keep(
      TConvertSessionObjectFactory::Checked<TFieldMapController>(factory.NewFieldMapController(type)));
  FFieldMapController->FOnChange = [this](QObject*) { FieldMapChanged(); };
  FPreviewController = keep(factory.NewPreviewController<TPreviewController>(type));
  // Rows select and miscellaneous are made directly, so the conversion type does not choose them.
  FRowsSelectController = keep(std::make_unique<TConvertRowsSelectController>());
  FExecuteController = keep(factory.NewExcuteController<TConvertSessionExecuteController>(type));
  FMiscController = keep(std::make_unique<TConvertMiscController>());
}

void TConvertSessionViewConfiguration::SetControllerOptions() {
  FAgent->FSession = FSession;
  TSourceSetOptions* sourceSet = FSession->GetSourceSetOptions();
  TDestSetOptions* destSet = FSession->GetDestSetOptions();
  FSourceSetController->SetOptions(sourceSet);
  FDestSetController->SetOptions(destSet);
  // The destination controller sees the source set as well as its own options.
  FDestSetController->SetSourceSetOptions(sourceSet);
  FItemMapController->SetOptions(FSession->GetItemMapOptions());
  // Field map and preview work on the single source and destination options that the two sets own.
  FFieldMapController->SetSourceOptions(sourceSet->FSourceOptions.get());
  FFieldMapController->SetDestOptions(destSet->FDestOptions.get());
  FPreviewController->SetSourceOptions(sourceSet->FSourceOptions.get());
  FPreviewController->SetDestOptions(destSet->FDestOptions.get());
  FRowsSelectController->SetOptions(FSession->GetRowsSelectOptions());
  FExecuteController->SetSession(FSession);
  FMiscController->SetOptions(FSession->GetMiscOptions());
}

void TConvertSessionViewConfiguration::InitControllers() {
  FSourceSetController->Init(FPackage->FSourceAreaPackage.get());
  FDestSetController->Init(FPackage->FDestAreaPackage.get());
  FItemMapController->Init(FPackage->FItemMapPackage.get());
  FFieldMapController->Init(FPackage->FFieldMapPackage.get());
  FPreviewController->Init(FPackage->FPreviewPackage.get());
  FRowsSelectController->Init(FPackage->FRowsSelectPackage.get());
  // Gives the run page's grid the item map's column configuration only when both parts are of
  // those kinds; any other pairing is left unlinked without error.
  if (auto* execute = dynamic_cast<TNItemConvertExecuteUIPackage*>(FPackage->FExecutePackage.get()))
    if (auto* itemMap = dynamic_cast<TItemMapUIPackage*>(FPackage->FItemMapPackage.get()))
      execute->FGridPackage->FColumnConfig = itemMap->FColumnConfig.get();
  FExecuteController->Init(FPackage->FExecutePackage.get());
  FMiscController->Init(FPackage->FMiscPackage.get());
}

std::string TConvertSessionViewConfiguration::SourceKey() {
  TSourceSetOptions* set = FSession->GetSourceSetOptions();
  // A many-item source is keyed by the description of set 0, a newline, and the text of its item
  // list, so picking another table changes the key.
  if (auto* many = dynamic_cast<TNItemSourceSetOptions*>(set))
    return many->GetSetDescription(0) + "\n" + many->GetItems()->Text();
  TSourceOptions* source = set->FSourceOptions.get();
  // A query is keyed by its SQL text, so editing the query changes the key before it is run.
  if (auto* query = dynamic_cast<TQuerySourceOptions*>(source)) return query->FQueryOptions->FSql;
  return source->GetSourceDescription();
}

std::string TConvertSessionViewConfiguration::MissingSelectedColumnText() {
  TSourceOptions* source = FSession->GetSourceSetOptions()->FSourceOptions.get();
  // Without a source there is nothing to report.
  if (!source) return {};
  const std::string missing = TSourceOptions::MissingColumnText(source->FindMissingSelectedColumn());
  TDestOptions* dest = FSession->GetDestSetOptions()->FDestOptions.get();
  // A missing column is reported first; the unchecked and untied tests run only when none is
  // missing and a destination exists.
  if (!missing.empty() || !dest) return missing;
  // A map of every column whose entries can not be tied to the selected
  // columns is refused as the command line refuses it.
  const std::string unchecked = source->UncheckedFieldsText(dest->GetItemCount());
  return unchecked.empty() ? TConvertItem::UntiedFieldsText(*source, *dest) : unchecked;
}

// Through PagesSourceKey the source page is written into its model on every call.
bool TConvertSessionViewConfiguration::SourceChangedSinceNotified() { return PagesSourceKey() != FNotifiedSource; }

std::string TConvertSessionViewConfiguration::PagesSourceKey() {
  FSourceSetController->SaveSessionOptions();
  return SourceKey();
}

void TConvertSessionViewConfiguration::SourceChanged() {
  // Stored before the others are told, so SourceChangedSinceNotified is false right after a
  // notification.
  FNotifiedSource = SourceKey();
  FDestSetController->SourceChanged();
  FItemMapController->SourceChanged();
  FFieldMapController->SourceChanged();
  FPreviewController->SourceChanged();
}

void TConvertSessionViewConfiguration::DestChanged() {
  // A destination change reaches only the item map and field map.
  FItemMapController->DestChanged();
  FFieldMapController->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged() { FPreviewController->FieldMapChanged(); }

void TConvertSessionViewConfiguration::View() { FDestSetController->View(); }
bool TConvertSessionViewConfiguration::CloseQuery() { return FAgent->CloseQuery(); }
bool TConvertSessionViewConfiguration::SaveSession() { return FAgent->Save(); }
std::string TConvertSessionViewConfiguration::LoadSession(const std::string& fileName) {
  // On a refusal FNotifiedSource keeps its earlier value.
  if (std::string why = FAgent->Load(fileName); !why.empty()) return why;
  // The session's target, header and columns were made for its source: the
  // other pages know it, so only another table or query the user picks
  // afterwards makes them propose anew.
  FNotifiedSource = SourceKey();
  return {};
}
void TConvertSessionViewConfiguration::SaveAll() { FFormMapper->SaveAll(); }
bool TConvertSessionViewConfiguration::Execute() {
  // The run is passed as a callable so the agent can wrap the export.
  return FAgent->Run([this] { return FExecuteController->Execute(); });
}
void TConvertSessionViewConfiguration::Stop() { FExecuteController->Stop(); }
