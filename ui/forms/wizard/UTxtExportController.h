#pragma once
// The delimited-text settings of the "Txt", "Csv" and "Tsv" pages, over a
// TTxtExportOptions. The page proposes the delimiter and quote that the last
// text page used (kept per user: "Delimiter" and "QuotedBy" under
// Software\Quorvell\Kestrix).
//   TTxtExportUIPackage    cbbDelimiter, cbbQuote, chkHeader, chkReplaceCRLF,
//                          btnDelimiterCustom, btnQuoteCustom; chkQuotedNumber,
//                          chkAppendTrailing, btnBlobFieldSetting (optional)
//   TTxtExportView         the controls; a custom delimiter or quote through
//                          an input box
//   TTxtExportController   the settings to and from the page; on a page with
//                          btnBlobFieldSetting also the BLOB options part over
//                          the options' large-object settings
#include <memory>
#include <string>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TTxtExportOptions;

class TTxtExportUIPackage : public TPartUIPackage {
public:
  TTxtExportUIPackage();
  ~TTxtExportUIPackage() override;
  void InitUI(QWidget* owner) override;
  QComboBox* cbbDelimiter = nullptr;
  QComboBox* cbbQuote = nullptr;
  QCheckBox* chkQuotedNumber = nullptr;
  QCheckBox* chkHeader = nullptr;
  QCheckBox* chkAppendTrailing = nullptr;
  QCheckBox* chkReplaceCRLF = nullptr;
  QPushButton* btnDelimiterCustom = nullptr;
  QPushButton* btnQuoteCustom = nullptr;
  QPushButton* btnBlobFieldSetting = nullptr;
  // The BLOB options part, made when the page has its button.
  std::unique_ptr<TPartUIPackage> FLobPackage;
};

class TTxtExportView : public TDataConvertView {
public:
  // The file type follows the page's first delimiter ("|" txt, "," csv, "TAB"
  // tsv); a text page takes the remembered delimiter, every page the quote.
  explicit TTxtExportView(TTxtExportUIPackage* package);
  // Remembers a delimiter and a quote for the next text page.
  ~TTxtExportView() override;
  void CustomDelimiter();
  void CustomQuote();

  std::string GetDelimiter() const;
  void SetDelimiter(const std::string& text);
  std::string GetQuote() const;
  void SetQuote(const std::string& text);
  bool GetHeader() const;
  void SetHeader(bool value);
  bool GetReplaceCRLF() const;
  void SetReplaceCRLF(bool value);
  // True on a page without the box.
  bool GetQuotedNumber() const;
  void SetQuotedNumber(bool value);
  // Whether the page has the optional box.
  bool HasQuotedNumber() const;
  // False on a page without the box.
  bool GetTrailing() const;
  void SetTrailing(bool value);
  bool HasTrailing() const;

  // "txt", "csv", "tsv" or empty.
  std::string FFileType;

private:
  TTxtExportUIPackage* FPackage;
};

class TTxtExportController : public TFileExportController {
public:
  TTxtExportController();
  ~TTxtExportController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void LoadOptions() override;
  // The page's values into the options; the quoted-number and trailing
  // settings only from a page that has their boxes (the session's own stay).
  void SaveOptions() override;
  // A delimiter and quote that no reader could split back (empty, the same,
  // or one holding the other) are refused here, saying why.
  bool ValidateOptions() override;
  // Every source of this system names its fields: the header is ticked.
  void SourceChanged(TSourceOptions* sourceOptions) override;
  TTxtExportView* View() const { return static_cast<TTxtExportView*>(FView.get()); }

  TTxtExportOptions* FTxtOptions = nullptr;
  // The BLOB options part's controller, when the page has the part.
  std::unique_ptr<TDataConvertController> FLobController;
};

// The registry key of the remembered text choices.
extern const char* const kTextChoicesKey;
