#include "engine/UConvertSession.h"

#include <sys/stat.h>

#include <cstdio>

#include "database/UDBType.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/UNTo1ItemMapOptions.h"
#include "engine/UNToNItemMapOptions.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UTableSourceOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UDBReader.h"
#include "foundation/ULog.h"
#include "foundation/UMruList.h"
#include "foundation/UMyIniFile.h"
#include "foundation/USecretMask.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/IniFiles.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TConvertSession", [](const TCreatorArgs& a) -> TObject* {
    if (!a.TypeOptions) throw Exception("TConvertSession: no conversion type");
    return new TConvertSession(*a.TypeOptions);
  });
  return true;
}();
}  // namespace

TConvertSession::TConvertSession(const TConvertTypeOptions& typeOptions) {
  auto type = TConvertTypeOptions::CreateCopy(typeOptions);
  FConvertTypeOptions = type.get();
  FModels.push_back(std::move(type));
  auto sourceSet = CurrentFactory().NewSourceSetOptions(FConvertTypeOptions);
  FSourceSetOptions = sourceSet.get();
  FModels.push_back(std::move(sourceSet));
  auto destSet = CurrentFactory().NewDestSetOptions(FConvertTypeOptions);
  FDestSetOptions = destSet.get();
  FModels.push_back(std::move(destSet));
  auto itemMap = CurrentFactory().NewItemMapOptions(FConvertTypeOptions);
  FItemMapOptions = itemMap.get();
  FItemMapOptions->SetSourceSetOptions(FSourceSetOptions);
  FItemMapOptions->SetDestSetOptions(FDestSetOptions);
  FModels.push_back(std::move(itemMap));
  auto rows = std::make_unique<TConvertRowsSelectOptions>();
  FRowsSelectOptions = rows.get();
  FModels.push_back(std::move(rows));
  auto misc = std::make_unique<TConvertMiscOptions>();
  FMiscOptions = misc.get();
  FModels.push_back(std::move(misc));
  FConvertItem = std::make_unique<TConvertItem>();
}

// The item first: it points into the models.
TConvertSession::~TConvertSession() {
  FConvertItem.reset();
  while (!FModels.empty()) FModels.pop_back();
}

const std::string& TConvertSession::Section() {
  if (FSectionName.empty()) FSectionName = "Convert";
  return FSectionName;
}

std::string TConvertSession::BytesFor(const std::string& fileName, bool& merged) {
  merged = FileExists(fileName) && IsOwnFile(fileName) && IsSessionFile(fileName);
  if (!merged)
    // A workbook, a text or another session (of any kind) is no file to add
    // keys to: a new session file takes its place.
    return GetSettingsText();
  // The keys go into the file's text as SaveToIni would write them (a logon
  // section a batch file added stays), in a batch that is never committed.
  TIniFileScope scope(true);
  const std::string section = Section();
  for (auto& model : FModels) model->SaveToFile(fileName, section);
  return IniFileBytes(fileName);
}

bool TConvertSession::BacksUpAt(const std::string& fileName) {
  if (!TTaskSession::BacksUpAt(fileName)) return false;
  bool merged = false;
  const std::string bytes = BytesFor(fileName, merged);
  std::string now;
  return !ReadRegularFile(fileName, now) || now != bytes;
}

void TConvertSession::SaveAs(const std::string& fileName) {
  bool merged = false;
  const std::string bytes = BytesFor(fileName, merged);
  const bool existed = FileExists(fileName);
  // A file that holds these very bytes already needs no backup: a copy of
  // it would only push out an older one. Judged on the file as it stands
  // (device, inode, size and time), so another file put there meanwhile is
  // kept.
  struct stat same {};
  std::string now;
  const bool unchanged = existed && ::lstat(fileName.c_str(), &same) == 0 && ReadRegularFile(fileName, now) &&
                         now == bytes;
  try {
    // A session file may come to hold a saved logon: it is its owner's alone.
    TAtomicFile file(fileName, 0600, true);
    file.Write(bytes.data(), bytes.size());
    // A backup that holds a file the user was told is kept stays: what
    // stands at the name then goes without one.
    const bool keepBackup = KeepsBackupOf(fileName);
    // Whether the file the commit found at the name was kept as the backup
    // (the first file it judges; none when the name was free).
    bool judged = false, backedUp = false;
    file.CommitWithBackup([&](const struct stat& at) {
      const bool skip = keepBackup || (unchanged && at.st_dev == same.st_dev && at.st_ino == same.st_ino &&
                                       at.st_size == same.st_size && at.st_mtim.tv_sec == same.st_mtim.tv_sec &&
                                       at.st_mtim.tv_nsec == same.st_mtim.tv_nsec);
      if (!judged) backedUp = !skip;
      judged = true;
      return skip;
    });
    if (backedUp) {
      NoteBackupMade(fileName);
      // The file replaced was no version of this session: its backup is kept
      // from now on.
      if (!merged) KeepBackupOf(fileName);
    }
  } catch (const EInOutError& e) {
    throw EInOutError("Cannot write file \"" + fileName + "\". " + SysErrorMessage(e.ErrorCode), e.ErrorCode);
  }
  FFileName = fileName;
  TakeFileBytes(bytes, true);
  FMruList->AddFile(fileName);
}

bool TConvertSession::IsSessionFile(const std::string& fileName) {
  // Text has no NUL byte (but in UTF-16, which starts with its BOM): a
  // workbook is told from its first block without reading it all.
  std::string head;
  if (FILE* f = std::fopen(fileName.c_str(), "rb")) {
    head.resize(4096);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
  }
  const bool utf16 = head.size() >= 2 &&
                     ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
  if (!utf16 && head.find('\0') != std::string::npos) return false;
  return TMemIniFile(fileName).SectionExists(Section());
}

void TConvertSession::SaveToIni(const std::string& fileName) { SaveModels(fileName, nullptr); }

void TConvertSession::SaveToIni(const std::string& fileName, std::string& written) { SaveModels(fileName, &written); }

void TConvertSession::SaveModels(const std::string& fileName, std::string* written) {
  // Every model writes its keys into one copy of the file, written once.
  TIniFileScope scope(true);
  const std::string section = Section();
  for (auto& model : FModels) model->SaveToFile(fileName, section);
  scope.Commit();
  // The scope's copy of the file, as it now stands on disk.
  if (written) *written = TMemIniFile(fileName).Text();
}

std::string TConvertSession::GetSettingsText() {
  // The keys go into a batch that is never committed, of a name that no
  // file can have (no folder lies under /dev/null).
  TIniFileScope scope(true);
  const std::string name = "/dev/null/session.ini";
  const std::string section = Section();
  for (auto& model : FModels) model->SaveToFile(name, section);
  return TMemIniFile(name).Text();
}

void TConvertSession::Open(const std::string& fileName) {
  // The file is read and parsed once for all the models.
  TIniFileScope scope;
  if (std::string problem = EncodingProblem(fileName); !problem.empty()) throw Exception(problem);
  if (std::string problem = NulValueProblem(fileName); !problem.empty()) throw Exception(problem);
  // What the file held when it was read, to tell another program's edit at a
  // save; read first, so that an edit made while the models load is seen too.
  std::string read;
  const bool readWhole = FKeepsFileBytes && ReadRegularFile(fileName, read);
  TTaskSession::Open(fileName);
  // A session made without a known conversion type has no section of its
  // own: the models read the section the file holds.
  if (FSectionName.empty()) FSectionName = TConvertTypeOptions::GetSessionSection(fileName);
  const std::string section = Section();
  for (auto& model : FModels) {
    model->LoadFromFile(fileName, section);
    model->Refresh();
  }
  if (FConvertTypeOptions->ConvertType.empty())
    FConvertTypeOptions->ConvertType = CurrentFactory().GetConvertTypeByExt(ExtractFileExt(fileName));
  if (readWhole) TakeFileBytes(std::move(read));
}

bool TConvertSession::SameAs(TTaskSession* other) {
  auto* o = dynamic_cast<TConvertSession*>(other);
  if (!o || o->FModels.size() != FModels.size()) return false;
  for (size_t i = 0; i < FModels.size(); ++i)
    if (!FModels[i]->SameAs(o->FModels[i].get())) return false;
  return true;
}

bool TConvertSession::IsEmpty() {
  if (!FFileName.empty()) return false;
  if (FDestSetOptions->GetSetDescription(0).empty()) return true;
  return GetItemCount() == 0;
}

TTaskSession* TConvertSession::CreateNew() {
  auto type = TConvertTypeOptions::CreateCopy(*FConvertTypeOptions);
  std::unique_ptr<TTaskSession> session = CurrentFactory().NewSessionByType(type.get());
  // Made to be compared with this one: the file is all it reads.
  if (auto* convert = dynamic_cast<TConvertSession*>(session.get())) convert->FSourceSetOptions->FSampleOnLoad = false;
  return session.release();
}

std::string TConvertSession::GetDescription() {
  return "From : " + FSourceSetOptions->GetSetDescription(0) + "\r\n" + "To : " + FDestSetOptions->GetSetDescription(0);
}

int TConvertSession::GetItemCount() { return FItemMapOptions->GetItemCount(); }

bool TConvertSession::ItemsShareTarget() { return dynamic_cast<TNTo1ItemMapOptions*>(FItemMapOptions) != nullptr; }

void TConvertSession::BeginRun() {
  FItemReadAtBeginRun = -1;
  FConvertItem->FLobRun = NewLobFileRun();
  FLobFolderNames.clear();
  if (ItemsShareTarget()) FSourceSetOptions->CheckItemSources();
  if (!FSourceSetOptions->BeginRun(FDestSetOptions->FDestOptions->GetItemCount() > 0)) return;
  TSourceOptions* source = FSourceSetOptions->FSourceOptions.get();
  for (int i = 0, count = GetItemCount(); i < count; ++i) {
    FItemReadAtBeginRun = i;
    FItemMapOptions->ConfigItemSource(i);
    FItemReadAtBeginRun = -1;
    source->RefuseMissingSelectedColumn();
    if (i == 0) FSourceSetOptions->TakeFirstItemColumns();
  }
}

void TConvertSession::EndRun() { FSourceSetOptions->EndRun(); }

void TConvertSession::ConfigOne(int index) {
  FItemMapOptions->ConfigItem(index);
  LogOptions();
  FConvertItem->FMultiItem = GetItemCount() > 1;
  if (FConvertItem->FMultiItem) {
    // Each item's large objects go to a folder of its own: names that come out alike are told apart.
    const int count = GetItemCount();
    if (static_cast<int>(FLobFolderNames.size()) != count) {
      std::vector<std::string> items;
      for (int i = 0; i < count; ++i) items.push_back(GetItemName(i));
      FLobFolderNames = LobFileNameParts(items);
    }
    FConvertItem->FLobFolderName = index < count ? FLobFolderNames[static_cast<size_t>(index)] : std::string();
  }
  FConvertItem->FSourceOptions = FSourceSetOptions->FSourceOptions.get();
  FConvertItem->FDestOptions = FDestSetOptions->FDestOptions.get();
  FConvertItem->FRowsSelectOptions = FRowsSelectOptions;
  FConvertItem->FMiscOptions = FMiscOptions;
  auto* fileSource = dynamic_cast<TFileSourceOptions*>(FConvertItem->FSourceOptions);
  if (fileSource && FMiscOptions->FLogFile == fileSource->GetSourceDescription())
    throw Exception("Log File can not set to Source Data File.");
}

bool TConvertSession::CanConvertItem() { return FConvertItem->CanConvert(); }

std::vector<std::string> TConvertSession::GetItemTargetFiles() {
  std::vector<std::string> files;
  // Tables to files: each table's file is named from the session's table list.
  auto* perItem = dynamic_cast<TNToNItemMapOptions*>(FItemMapOptions);
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    if (perItem) {
      const std::string name = perItem->GetItemDestName(i);
      FDestSetOptions->ConfigItemDest({name, name});
    }
    auto* file = dynamic_cast<TFileDestOptions*>(FDestSetOptions->FDestOptions.get());
    files.push_back(file ? ExpandDateMacros(file->GetDestFile()) : std::string());
  }
  return files;
}

std::vector<std::string> TConvertSession::GetItemBadFiles() {
  std::vector<std::string> files;
  if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(FSourceSetOptions)) {
    for (const std::string& item : *set->GetItems()) files.push_back(TDBReader::BadFileNameOf(item));
  } else if (auto* table = dynamic_cast<TTableSourceOptions*>(FSourceSetOptions->FSourceOptions.get())) {
    files.push_back(TDBReader::BadFileNameOf(table->GetSourceTable()));
  } else if (dynamic_cast<TQuerySourceOptions*>(FSourceSetOptions->FSourceOptions.get())) {
    files.push_back(TDBReader::BadFileNameOf(""));
  }
  return files;
}

void TConvertSession::AfterConvertOne(int index) { FItemMapOptions->AfterConvertItem(index); }

std::string TConvertSession::GetItemName(int index) {
  auto* set = dynamic_cast<TNItemSourceSetOptions*>(FSourceSetOptions);
  TStringList* items = set ? set->GetItems() : nullptr;
  if (items && index >= 0 && index < items->Count()) return (*items)[index];
  return GetSourceItemName();
}

std::string TConvertSession::GetSourceItemName() { return FSourceSetOptions->FSourceOptions->GetSourceName(); }

std::string TConvertSession::GetDestItemName() { return FDestSetOptions->FDestOptions->GetDestName(); }

void TConvertSession::LogOptions() {
  for (auto& model : FModels) TLog::Global()->Debug(MaskSecrets(model->GetLogInfo()));
}
