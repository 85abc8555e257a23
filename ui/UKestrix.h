#pragma once
// This product: Kestrix, exporting MySQL data into files.
#include <string>

#include "ui/UPlexorin.h"

class TKestrix : public TPlexorin {
public:
  static constexpr const char* ProductName = "Kestrix";
  static constexpr const char* SourceTypeCode = "My";
  static constexpr const char* TargetTypeCode = "Txt";

  // The one application object, constructed on first use (see TConvertApp).
  static TKestrix* Instance();
  // Frees the application object, if any.
  static void FreeInstance();

  std::string GetSourceTypeCode() override { return SourceTypeCode; }
  std::string GetTargetTypeCode() override { return TargetTypeCode; }
};
