/*
 * Checks that a class registered under a qualified "unit.class" text can be created from that
 * text, with each call giving a new object, and that an unknown text gives null.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/ClassRegistry.h"

namespace {
// An unregistered class still reports its own class name.
class TRegistryProbe : public TObject {};
}  // namespace

class TProbeBase : public TObject {};
class TProbeDerived : public TProbeBase {};
KX_REGISTER_CLASS(UProbeDerived, TProbeDerived);

TEST(ClassRegistry, CreatesDistinctObjectsByQualifiedName) {
  std::unique_ptr<TObject> a(TClassRegistry::Create("UProbeDerived.TProbeDerived"));
  std::unique_ptr<TObject> b(TClassRegistry::Create("UProbeDerived.TProbeDerived"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->ClassName(), "TProbeDerived");
  EXPECT_EQ(TClassRegistry::Create("UNothing.TNothing"), nullptr);
  EXPECT_EQ(TRegistryProbe().ClassName(), "TRegistryProbe");
}
