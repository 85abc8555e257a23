/*
 * Keeps the product's application object in a function-local static, created lazily and stored
 * only after AfterConstruction succeeds.
 */
#include "ui/UKestrix.h"

namespace {
std::unique_ptr<TKestrix>& Singleton() {
  static std::unique_ptr<TKestrix> app;
  return app;
}
}  // namespace

TKestrix* TKestrix::Instance() {
  auto& app = Singleton();
  if (!app) {
    auto created = std::make_unique<TKestrix>();
    created->AfterConstruction();
    app = std::move(created);
  }
  return app.get();
}

void TKestrix::FreeInstance() { Singleton().reset(); }
