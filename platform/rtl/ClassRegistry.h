#pragma once
// Process-wide registry of classes that are created from a qualified name
// ("UConvertSession.TConvertSession"). A registration is never removed.
#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"

class TClassRegistry {
public:
  // Plain classes: constructed without arguments.
  using TObjectFactory = std::function<TObject*()>;
  // Components (forms, frames): constructed with an owner (may be null).
  using TComponentFactory = std::function<TObject*(TObject* owner)>;

  static void Register(const std::string& qualifiedName, TObjectFactory factory);
  static void RegisterComponent(const std::string& qualifiedName, TComponentFactory factory);
  static bool IsRegistered(const std::string& qualifiedName);
  static bool IsComponent(const std::string& qualifiedName);
  // Null when the name is unknown; the caller owns the result.
  static TObject* Create(const std::string& qualifiedName);
  static TObject* CreateComponent(const std::string& qualifiedName, TObject* owner);
};

// Registers class T, default-constructible, under its qualified name. Use at
// namespace scope in the class's own .cpp:
//   KX_REGISTER_CLASS(UMysqlDBHelper, TMysqlDBHelper)
#define KX_REGISTER_CLASS(Unit, Class) \
  static const bool kx_registered_##Unit##_##Class = [] { \
    TClassRegistry::Register(#Unit "." #Class, [] { return static_cast<TObject*>(new Class()); }); \
    return true; \
  }()

// Registers a component class T constructed as new T(owner).
#define KX_REGISTER_COMPONENT(Unit, Class, OwnerType) \
  static const bool kx_registered_##Unit##_##Class = [] { \
    TClassRegistry::RegisterComponent(#Unit "." #Class, [](TObject* owner) { \
      return static_cast<TObject*>(new Class(dynamic_cast<OwnerType*>(owner))); \
    }); \
    return true; \
  }()
