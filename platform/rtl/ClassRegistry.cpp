/*
 * Keeps one process-wide map from qualified names to factories, each entry holding either a plain
 * factory or a component factory. Register and RegisterComponent overwrite any earlier entry of
 * the same name, so the last registration wins and clears the other kind. Create and
 * CreateComponent copy the entry under the lock and call its factory outside it, each falling back
 * to the other kind; an unknown name yields nullptr.
 */
#include "platform/rtl/ClassRegistry.h"

#include <map>
#include <mutex>

namespace {
struct Entry {
  TClassRegistry::TObjectFactory plain;
  TClassRegistry::TComponentFactory component;
};
struct Registry {
  std::mutex lock;
  std::map<std::string, Entry> entries;
};
Registry& TheRegistry() {
  // Never destroyed, so registrations or creations made from other static objects' destructors do
  // not meet a destroyed map.
  static Registry* registry = new Registry();  // lives to the end of the process
  return *registry;
}
}  // namespace

void TClassRegistry::Register(const std::string& qualifiedName, TObjectFactory factory) {
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.entries[qualifiedName] = Entry{std::move(factory), nullptr};
}

void TClassRegistry::RegisterComponent(const std::string& qualifiedName, TComponentFactory factory) {
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.entries[qualifiedName] = Entry{nullptr, std::move(factory)};
}

bool TClassRegistry::IsRegistered(const std::string& qualifiedName) {
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.entries.count(qualifiedName) != 0;
}

bool TClassRegistry::IsComponent(const std::string& qualifiedName) {
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.entries.find(qualifiedName);
  return it != r.entries.end() && it->second.component != nullptr;
}

TObject* TClassRegistry::Create(const std::string& qualifiedName) {
  Entry entry;
  {
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(qualifiedName);
    if (it == r.entries.end()) return nullptr;
    // Copied so the factory runs unlocked: a factory that itself registers or creates does not
    // deadlock on the non-recursive mutex.
    entry = it->second;
  }
  if (entry.plain) return entry.plain();
  // A component asked for without an owner is made with a null one.
  return entry.component(nullptr);
}

TObject* TClassRegistry::CreateComponent(const std::string& qualifiedName, TObject* owner) {
  Entry entry;
  {
    auto& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(qualifiedName);
    if (it == r.entries.end()) return nullptr;
    entry = it->second;
  }
  if (entry.component) return entry.component(owner);
  return entry.plain();
}
