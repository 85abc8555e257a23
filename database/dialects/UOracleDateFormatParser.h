#pragma once
#include "database/UDateFormatParser.h"

class TOracleDateFormatParser : public TDateFormatParser {
public:
  std::string TranslateFormat(const std::string& format) override;
  std::string GetDBDateFormat(const std::string& dbFormat, TFieldType fieldType) override;

protected:
  void InitNormalizeFormats() override;
  void NormalizeSpecialValue() override;
  void NormalizeValue() override;
  // The value "sysdate" becomes the current local date and time in the current format.
  void SysdateToText();
};
