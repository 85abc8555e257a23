#pragma once
#include <functional>

#include "database/UDBHelper.h"

class TDBFDBHelper : public TDBHelper {
public:
  std::string QuoteName(const std::string& name) const override;
  // Quotes doubled; a NUL byte, which the script cannot be relied on to
  // give its text, as "?".
  std::string EscapeString(const std::string& text) const override;
  bool TextHoldsNul() const override;
  bool HasStringToDateFunction() const override;
  std::string GetBlobTypeName() const override;
  std::string GetClobTypeName() const override;
  // For a DBF format other than Visual FoxPro, maps the types to those the
  // older formats hold.
  void AdjustFieldTypes(TColumnTypeList& columnTypes) const override;

  // Where the DBF format of the target database comes from (the "DBFFormat"
  // option of the target connection); without a source the format is
  // "dfVisualFoxPro".
  using TFormatSource = std::function<std::string()>;
  static void SetFormatSource(TFormatSource source);
  static std::string GetTargetDBFFormat();
};
