#pragma once
// Creation of objects from their qualified class name ("UMysqlDBHelper.TMysqlDBHelper")
// and the checked cast that follows every such creation.
//
// Classes become known by registration in their own .cpp:
//   KX_REGISTER_CLASS(UMysqlDBHelper, TMysqlDBHelper);              // new T()
//   KX_REGISTER_COMPONENT(ULogonForm, TLogonForm, TComponent);       // new T(owner)
// (platform/rtl/ClassRegistry.h), or at run time with TRttiUtil::RegisterClass<T>.
#include <string>

#include "foundation/ULog.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// Raised by the checked cast: "Cast Error: <declared> to <target>, Real type: <actual>".
class ECastError : public EInvalidCast {
  using EInvalidCast::EInvalidCast;
};

class TRttiUtil {
public:
  TRttiUtil() = delete;

  // Makes T findable under the qualified name; registering twice is harmless.
  template <class T>
  static void RegisterClass(const std::string& qualifiedName) {
    TClassRegistry::Register(qualifiedName, [] { return static_cast<TObject*>(new T()); });
  }
  template <class T>
  static void RegisterComponentClass(const std::string& qualifiedName) {
    TClassRegistry::RegisterComponent(
        qualifiedName, [](TObject* owner) { return static_cast<TObject*>(new T(dynamic_cast<TComponent*>(owner))); });
  }
  static bool IsRegistered(const std::string& qualifiedName) { return TClassRegistry::IsRegistered(qualifiedName); }

  // A new object of the named class; the caller owns it. An unknown name writes
  // "Can not find class type: " + name at error level to the logger "Global"
  // and raises Exception with the same text.
  static TObject* CreateObject(const std::string& qualifiedName);
  // A new component of the named class, constructed with the owner. Unknown
  // name: as CreateObject. A class that is not a component raises EInvalidCast
  // "Invalid class typecast" (the object made is freed).
  static TComponent* CreateComponent(const std::string& qualifiedName, TComponent* owner);

  // Builds the checked-cast error text.
  static std::string CastErrorText(const std::string& declared, const std::string& target, const std::string& actual);
};

// The checked cast: null gives null; an object that is not a Target (or derived
// from it) raises ECastError "Cast Error: " + Declared + " to " + Target + ",
// Real type: " + the object's class name. The object is not freed by the cast.
//   auto* helper = CheckedCast<TDBHelper>(TRttiUtil::CreateObject(name));
// Declared is the static type of the argument ("TObject" for what CreateObject
// made, "TComponent" for what CreateComponent made).
template <class Target, class Declared>
Target* CheckedCast(Declared* object) {
  if (!object) return nullptr;
  if (auto* t = dynamic_cast<Target*>(object)) return t;
  throw ECastError(TRttiUtil::CastErrorText(TypeDisplayName(typeid(Declared)), TypeDisplayName(typeid(Target)),
                                            TypeDisplayName(typeid(*object))));
}
