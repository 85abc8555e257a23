/*
 * Tests creating objects from a "Unit.Class" name and the checked cast. KX_REGISTER_CLASS and
 * KX_REGISTER_COMPONENT enter the probe classes under such names, and TRttiUtil::CreateObject and
 * CreateComponent look them up. CheckedCast passes null through and otherwise throws ECastError
 * naming the static type, the target type and the real type. An unknown name is written to the
 * debug log as an error and then raised.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/UDebugHelper.h"
#include "foundation/URttiUtil.h"

namespace {
class TProbeHelper : public TObject {};
class TProbeMysqlHelper : public TProbeHelper {};
class TProbeDictionary : public TObject {};
class TProbeForm : public TComponent {
public:
  explicit TProbeForm(TComponent* owner) : TComponent(owner) {}
};
}  // namespace

KX_REGISTER_CLASS(UProbeMysqlHelper, TProbeMysqlHelper);
KX_REGISTER_CLASS(UProbeDictionary, TProbeDictionary);
// A component is registered with its base class, and CreateComponent passes the owner to its
// constructor.
KX_REGISTER_COMPONENT(UProbeForm, TProbeForm, TComponent);

TEST(Rtti, CreatesByQualifiedNameAndChecksTheCast) {
  std::unique_ptr<TObject> a(TRttiUtil::CreateObject("UProbeMysqlHelper.TProbeMysqlHelper"));
  std::unique_ptr<TObject> b(TRttiUtil::CreateObject("UProbeMysqlHelper.TProbeMysqlHelper"));
  // Each call builds a new instance.
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(CheckedCast<TProbeHelper>(a.get()), nullptr);
  // A null pointer casts to null without raising.
  EXPECT_EQ(CheckedCast<TProbeHelper>(static_cast<TObject*>(nullptr)), nullptr);

  std::unique_ptr<TObject> dict(TRttiUtil::CreateObject("UProbeDictionary.TProbeDictionary"));
  try {
    CheckedCast<TProbeHelper>(dict.get());
    FAIL();
  } catch (const ECastError& e) {
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TProbeHelper, Real type: TProbeDictionary");
  }

  TComponent owner;
  TComponent* form = TRttiUtil::CreateComponent("UProbeForm.TProbeForm", &owner);
  EXPECT_EQ(form->Owner(), &owner);
  try {
    CheckedCast<TProbeHelper>(form);
    FAIL();
  } catch (const ECastError& e) {
    EXPECT_STREQ(e.what(), "Cast Error: TComponent to TProbeHelper, Real type: TProbeForm");
  }
  // A registered class that is not a component, when asked for as one, raises EInvalidCast.
  EXPECT_THROW(TRttiUtil::CreateComponent("UProbeDictionary.TProbeDictionary", nullptr), EInvalidCast);
}

TEST(Rtti, UnknownNameIsLoggedAndRaised) {
  TDebugHelper::Clear();
  try {
    TRttiUtil::CreateObject("UDB2Reader.TDB2Reader");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find class type: UDB2Reader.TDB2Reader");
  }
  // The failure is also written to the debug log at error level.
  EXPECT_NE(TDebugHelper::GetLog().find("[error]\tCan not find class type: UDB2Reader.TDB2Reader"), std::string::npos);
}
