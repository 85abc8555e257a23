// Fuzz target: the plain element tree built from arbitrary bytes, searched,
// copied, written and loaded again (names are taken as they come, so a garbled
// name may give a text that no longer loads the same: only memory faults count).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ooxml/oxPSimpleDOM.h"
#include "platform/rtl/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TOxSimpleDOM dom;
  try {
    dom.LoadFromString(text);
  } catch (const Exception&) {
  }
  if (!dom.IsEmpty()) {
    dom.Root()->FindNode("a/b/c", false);
    std::unique_ptr<TOxDOMNode> copy = dom.Root()->GetItems(0)->Clone();
    (void)copy;
  }
  TMemoryStream out;
  dom.SaveToStream(out);
  const std::string once = out.DataString();
  TOxSimpleDOM again;
  TStringStream in(once);
  try {
    again.LoadFromStream(in);
  } catch (const Exception&) {
  }
  TMemoryStream out2;
  again.SaveToStream(out2);
  return 0;
}
