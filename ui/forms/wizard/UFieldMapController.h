#pragma once
// The column map of the target pages (grdFields): one row per source column
// with an include box, the destination name, a date format, a NullIf text and
// (on most pages) an IsNumeric box; Select All, Select None and, on the
// folder pages, "Map Columns For Similar Files". The rows go into the
// source options (which columns, in which order) and the destination options
// (name, date format, NullIf, numeric flag of each exported column).
//   TFieldMapUIPackage       cbMapColumns (optional), grdFields, btnSelectAll, btnSelectNone
//   TFieldMapView            the rows; "please select table fields." and the
//                            distinct-names checks
//   TFieldMapController      the rows to and from the models
//   TNullFieldMapController  destinations without a map
//   TFileColumnMapView       column 2 is the destination name, column 5 IsNumeric
//   TFileColumnMapController the map of every file destination: fills the
//                            rows from the source, detects date formats and
//                            numbers, refuses a target that is its own source
#include <string>
#include <vector>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TDestOptions;
class TGrid;
class TSourceOptions;
class TStringList;

class TFieldMapUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QCheckBox* cbMapColumns = nullptr;
  TGrid* grdFields = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* btnSelectNone = nullptr;
  // The map's caption, hidden with the grid (absent on some pages).
  QLabel* lblColumnsMap = nullptr;
  // Below the grid: which selected column the source lacks (optional).
  QLabel* lblMissingColumn = nullptr;
};

class TFieldMapView : public TDataConvertView {
public:
  explicit TFieldMapView(TFieldMapUIPackage* package);
  bool Validate() override;
  virtual void DateFormatsChanged() {}
  virtual std::string GetDestColumn(int row) const = 0;
  virtual void SetDestColumn(int row, const std::string& name) = 0;
  virtual bool GetIsNumeric(int row) const {
    (void)row;
    return false;
  }
  virtual void SetIsNumeric(int row, bool value) {
    (void)row;
    (void)value;
  }

  bool GetIncluded(int row) const;
  void SetIncluded(int row, bool value);
  std::string GetSourceColumn(int row) const;
  void SetSourceColumn(int row, const std::string& name);
  std::string GetDateFormat(int row) const;
  void SetDateFormat(int row, const std::string& format);
  std::string GetNullIf(int row) const;
  void SetNullIf(int row, const std::string& text);
  int GetRowCount() const;
  void SetRowCount(int count);
  // The switch; true on pages without one.
  bool IsMapColumns() const;
  void SetMapColumns(bool value);
  void SetAllIncluded(bool value);
  std::vector<int> GetIncludedRows() const;
  // The date-format choices; none hides the column.
  void SetDateFormats(const std::vector<std::string>& formats);
  // The grid and its buttons show while the switch is on.
  void MapColumnsClick();
  // The source's columns are known only once the run reads them: the grid
  // stays empty, its caption says so, and the page is not refused for it.
  void SetColumnsUnknown(bool unknown);
  // Says below the grid that the selection names a column the source lacks
  // (the refusal's text), and that Next takes the ticks; empty hides it.
  void SetMissingColumn(const std::string& text);

  // What follows the refusal's text below the grid.
  static constexpr const char* kTicksTaken = "Next takes the columns ticked above.";
  // What follows it while the source's columns are known only at the run.
  static constexpr const char* kAllColumnsTaken = "Next takes every column the statement returns.";

  // The caption of the map while the source's columns are unknown.
  static constexpr const char* kColumnsAtRun = "Columns Map: the columns are known when the export runs";

  bool FAllowEmptyDestName = false;

protected:
  TFieldMapUIPackage* FPackage;
  bool FColumnsUnknown = false;
};

class TFieldMapController : public TDataConvertController {
public:
  // The page into the models (only while the map is on, and while the
  // source's columns are known: a map read from a session stays as it is;
  // so does one that names a column the source lacks, until the user takes
  // the page's own).
  void SaveOptions() override;
  // The models into the page (the models untouched while the source's
  // columns are unknown, or while their selection names a column the source
  // lacks). A column the models leave out shows unticked with the name,
  // format and NullIf a new export proposes for it.
  void LoadOptions() override;
  // The user went on from the page: its ticks are the selection from now on,
  // also where the session's named a column the source lacks.
  void TakeShownSelection();
  virtual std::string GetColumnDateFormat(const std::string& name, int index) {
    (void)name;
    (void)index;
    return "";
  }
  virtual void FillSourceColumns() {}
  virtual void FillDestColumns() {}
  virtual void SetDestOptions(TDestOptions* destOptions) { FDestOptions = destOptions; }
  virtual void SourceChanged() {}
  virtual void DestChanged() {}
  void SetSourceOptions(TSourceOptions* sourceOptions) { FSourceOptions = sourceOptions; }
  TFieldMapView* View() const { return static_cast<TFieldMapView*>(FView.get()); }

  TSourceOptions* FSourceOptions = nullptr;
  TDestOptions* FDestOptions = nullptr;

protected:
  // The source's columns read (off the window's thread) unless they were.
  void EnsureSourceSample();
  // The models hold a selection read from a session that names a column the
  // source lacks: the page does not write its own over it.
  bool FKeepReadSelection = false;
};

class TNullFieldMapController : public TFieldMapController {
public:
  void SaveOptions() override {}
  void LoadOptions() override {}
};

class TFileColumnMapView : public TFieldMapView {
public:
  using TFieldMapView::TFieldMapView;
  // "Not A Date" heads the date formats.
  void DateFormatsChanged() override;
  std::string GetDestColumn(int row) const override;
  void SetDestColumn(int row, const std::string& name) override;
  bool GetIsNumeric(int row) const override;
  void SetIsNumeric(int row, bool value) override;
};

class TFileColumnMapController : public TFieldMapController {
public:
  void InitUI() override;
  // A file destination must not be its own file source.
  bool ValidateOptions() override;
  // The matcher's format for the column over the sample ("yyyymm" and
  // "yymmdd" give none).
  std::string GetColumnDateFormat(const std::string& name, int index) override;
  // One row per source column: included, the name made a destination name
  // (".", ":", "\" become "_"), no NullIf text, date format and number detected
  // (without sample rows a number is a column of a number type). A source
  // not read yet is read on a worker first.
  void FillSourceColumns() override;
  void SetDestOptions(TDestOptions* destOptions) override;
  // The rows of the new source; a source whose columns are unknown leaves the
  // run every column, under its own name.
  void SourceChanged() override;
  // The date formats again, and every row's format detected anew.
  void DestChanged() override;

private:
  void ApplyDestOptions();
  void FillDateFormats();
  void DetectDateFormat(const std::string& name, int row);
  void DetectIsNumeric(int row);
};
