#pragma once
// The export wizards: an ordered list of pages over one session, shown one at
// a time in one modal window (TWizardHost). A wizard builds its pages, the
// session, the composite UI package and the view configuration, binds every
// page part to its page, moves between pages on Next and Back, runs the
// export from the last page, and closes all pages together.
//   T1To1Wizard   one table or one query to one file
//   TNTo1Wizard   several similar tables into one file
//   TNToNWizard   many tables, one file each (with the "Map Items" page)
// The main window gets one from the session object factory's NewWizard and
// calls Execute (a new export) or LoadSessionFile (a saved one, which opens on
// its summary page), then frees it.
//
// While an export runs, the wizard's close box asks first whether to stop it
// (kStopRunningExport); Yes stops the run and the wizard closes once the run
// has ended.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/forms/UWizardDlg.h"
#include "platform/rtl/Classes.h"

class QDialog;
class TConvertDlg;
class TConvertSession;
class TConvertSessionViewConfiguration;
class TConvertTypeOptions;
class TConvertUIPackage;
class TOpenUrlDlg;
class TSummaryDlg;
class TWizardHost;

class TConvertWizard : public TObject {
public:
  explicit TConvertWizard(TConvertTypeOptions* typeOptions);
  ~TConvertWizard() override;
  TConvertWizard(const TConvertWizard&) = delete;
  TConvertWizard& operator=(const TConvertWizard&) = delete;

  // Builds the wizard (the pages, the package, the session, the view
  // configuration and the steps); called once, right after construction.
  void AfterConstruction();
  // Shows the first page in the modal window; its result when the wizard closes.
  int Execute();
  // Opens the session file into the session and the pages, then starts on
  // the summary page. A page that cannot show its model raises "Can not load session".
  // A file of another conversion, or whose source the pages can not show,
  // is told why and not opened: the wizard does not show.
  void LoadSessionFile(const std::string& fileName);
  virtual void StartFromSession();

  TWizardHost* Host() const { return FHost.get(); }
  const std::vector<std::unique_ptr<TWizardDlg>>& Pages() const { return FPages; }
  TConvertSession* GetSession() const { return FSession.get(); }
  TConvertUIPackage* GetUIPackage() const { return FUIPackage.get(); }
  TConvertSessionViewConfiguration* GetViewConfiguration() const { return FViewConfiguration.get(); }
  TWizardDlg* GetTargetPage() const { return FTargetPage; }
  TSummaryDlg* GetSummaryPage() const { return FSummaryPage; }
  TConvertDlg* GetConvertPage() const { return FConvertPage; }
  const TStringList& GetStepTitles() const { return FStepTitles; }
  bool IsRunning() const;

  // Asked when the window's close box is used while an export runs: Yes stops
  // it and closes the wizard once it has ended, No lets it run on.
  static constexpr const char* kStopRunningExport = "The export is still running. Stop it and close the wizard?";
  // Follows the refusal of a session whose selection names a column the
  // source lacks.
  static constexpr const char* kChooseColumns = "Nothing was run. Choose the columns on the target page (Back).";

protected:
  virtual void CreateSourcePages() = 0;
  virtual void CreateMiddlePages() {}
  virtual void FillPageTitles() = 0;
  virtual void BindUIPackages() = 0;
  virtual void AfterCreateSession() {}
  virtual void AfterCreateUIPackage() {}
  virtual void TargetNext(TWizardDlg* sender);
  // Once the first page shows: a source chosen before the wizard opened
  // (the table selected in the object tree) shows its sample rows.
  void ShowPreselectedSource();
  virtual void ShowPreselectedSourceNow() {}

  // A page form of the factory for the (type, page kind) pair, appended.
  TWizardDlg* NewPage(const std::string& type, const std::string& kind);
  TWizardDlg* AppendPage(std::unique_ptr<TWizardDlg> page);
  // Shows the page in place of the one shown.
  void ShowPage(TWizardDlg* page);
  // A Next that raised (the server refused a query, a table is gone): the
  // message is shown and the page stays.
  void Guard(const std::function<void()>& step);

  void PageBack(TWizardDlg* sender);
  // Says why, and answers false, when the session's column selection names
  // a column the source lacks (the run's own refusal, before anything runs).
  bool SelectedColumnsFit();
  void SummaryNext(TWizardDlg* sender);
  void Convert();
  void CloseAllPages(TWizardDlg* sender, TCloseAction& action);
  void StopConvert();

  TConvertTypeOptions* FTypeOptions;
  bool FClosing = false;
  bool FCloseAfterRun = false;
  std::unique_ptr<TConvertUIPackage> FUIPackage;
  std::unique_ptr<TConvertSession> FSession;
  std::unique_ptr<TConvertSessionViewConfiguration> FViewConfiguration;
  TStringList FStepTitles;
  TWizardDlg* FTargetPage = nullptr;
  TSummaryDlg* FSummaryPage = nullptr;
  TConvertDlg* FConvertPage = nullptr;
  std::vector<std::unique_ptr<TWizardDlg>> FPages;
  std::unique_ptr<TWizardHost> FHost;

private:
  void CreatePages();
  void ApplySteps();
  void HostCloseRequest();
};

class T1To1Wizard : public TConvertWizard {
public:
  using TConvertWizard::TConvertWizard;
  // From a saved session of a downloaded file: its Open Url page first.
  void StartFromSession() override;
  TOpenUrlDlg* GetUrlPage() const { return FUrlPage; }
  TWizardDlg* GetSourcePage() const { return FSourcePage; }

protected:
  void CreateSourcePages() override;
  void FillPageTitles() override;
  void BindUIPackages() override;

private:
  void ShowPreselectedSourceNow() override;
  void UrlNext(TWizardDlg* sender);
  void SourceNext(TWizardDlg* sender);
  TOpenUrlDlg* FUrlPage = nullptr;
  TWizardDlg* FSourcePage = nullptr;
};

class TNTo1Wizard : public TConvertWizard {
public:
  using TConvertWizard::TConvertWizard;
  TWizardDlg* GetSourceSetPage() const { return FSourceSetPage; }
  TWizardDlg* GetItemPage() const { return FItemPage; }

protected:
  void CreateSourcePages() override;
  void FillPageTitles() override;
  void BindUIPackages() override;
  // The file destination is named after the set's default destination name.
  void AfterCreateSession() override;
  // The session's tables are those its target and columns were made for.
  void StartFromSession() override;

  void SourceSetNext(TWizardDlg* sender);
  void SourceFirstNext(TWizardDlg* sender);
  bool FHasItemPage = false;
  TWizardDlg* FSourceSetPage = nullptr;
  TWizardDlg* FItemPage = nullptr;

private:
  // Tables (into one file or into files): the schema and tables the target
  // page was last made for (empty until then).
  std::string FAnnouncedChoice;
};

class TNToNWizard : public TNTo1Wizard {
public:
  using TNTo1Wizard::TNTo1Wizard;
  TWizardDlg* GetMapPage() const { return FMapPage; }

protected:
  // The "Map Items" page (a TItemMapDlg, registered by its page's library).
  void CreateMiddlePages() override;
  void FillPageTitles() override;
  void BindUIPackages() override;
  void AfterCreateSession() override {}
  // The run page's View button reads "View Last".
  void AfterCreateUIPackage() override;
  void TargetNext(TWizardDlg* sender) override;

private:
  void MapNext(TWizardDlg* sender);
  TWizardDlg* FMapPage = nullptr;
};
