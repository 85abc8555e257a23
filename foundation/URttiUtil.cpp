#include "foundation/URttiUtil.h"

#include <memory>

TObject* TRttiUtil::CreateObject(const std::string& qualifiedName) {
  if (!TClassRegistry::IsRegistered(qualifiedName)) {
    std::string text = "Can not find class type: " + qualifiedName;
    TLog::Global()->Error(text);
    throw Exception(text);
  }
  return TClassRegistry::Create(qualifiedName);
}

TComponent* TRttiUtil::CreateComponent(const std::string& qualifiedName, TComponent* owner) {
  if (!TClassRegistry::IsRegistered(qualifiedName)) {
    std::string text = "Can not find class type: " + qualifiedName;
    TLog::Global()->Error(text);
    throw Exception(text);
  }
  std::unique_ptr<TObject> made(TClassRegistry::CreateComponent(qualifiedName, owner));
  auto* component = dynamic_cast<TComponent*>(made.get());
  if (!component) throw EInvalidCast("Invalid class typecast");
  made.release();
  return component;
}

std::string TRttiUtil::CastErrorText(const std::string& declared, const std::string& target,
                                     const std::string& actual) {
  return "Cast Error: " + declared + " to " + target + ", Real type: " + actual;
}
