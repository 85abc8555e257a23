#pragma once
// Base of every option model of a session. All models of a session write their
// keys into the same INI section of the session file.
#include <string>

#include "platform/rtl/SysUtils.h"

class TDataConvertModel : public TObject {
public:
  // Writes the model's keys into the section of the file.
  virtual void SaveToFile(const std::string& fileName, const std::string& section) = 0;
  // Reads the model's keys from the section of the file.
  virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
  // True when the other model holds equal settings. A model of another class
  // raises EInvalidCast.
  virtual bool SameAs(TDataConvertModel* other) = 0;
  // Recomputes what follows from loaded settings; nothing in the base.
  virtual void Refresh() {}
  // "DataConvertModel class " + the class name; subclasses append details.
  virtual std::string GetLogInfo();
};

// The checked conversion used by SameAs: the other model as T, or EInvalidCast
// ("Invalid class typecast") when it is not a T.
template <class T>
T& SameAsCast(TDataConvertModel* other) {
  T* result = dynamic_cast<T*>(other);
  if (!result) throw EInvalidCast("Invalid class typecast");
  return *result;
}
