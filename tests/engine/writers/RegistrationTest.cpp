// The format options are created by qualified class name.
#include <gtest/gtest.h>

#include <memory>

#include "engine/UFileExportOptions.h"
#include "foundation/URttiUtil.h"

TEST(ExportOptionsRegistration, EveryFormatIsCreatedByName) {
  for (const char* name : {"UTxtExportOptions.TTxtExportOptions", "UXmlExportOptions.TXmlExportOptions",
                           "UJsonExportOptions.TJsonExportOptions", "UHtmlExportOptions.THtmlExportOptions"}) {
    // CreateObject builds the object from the qualified name alone. The unique_ptr deletes
    // whatever comes back, even when the assertion below stops the test.
    std::unique_ptr<TObject> o(TRttiUtil::CreateObject(name));
    // dynamic_cast of a null pointer is null, so the check fails both when nothing was created and
    // when the object is not export options; the name is printed either way.
    ASSERT_NE(dynamic_cast<TFileExportOptions*>(o.get()), nullptr) << name;
  }
}
