// Fuzz target: the push tokenizer (both syntaxes) over arbitrary bytes, asking
// for every name, hash, attribute and text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ooxml/oxPXML.h"
#include "platform/rtl/Classes.h"

namespace {

// Reads every name, hash, attribute and text on each callback so that the fuzzer reaches the code
// behind each accessor; Sum adds the results up so that the calls have a use.
class TTouchAll : public TOxReadXML {
public:
  std::size_t Sum = 0;

protected:
  void BeginTag() override { Touch(); }
  void EndTag() override { Touch(); }
  void Comment() override { Sum += GetCommentText().size() + GetElementText().size(); }
  // The base handler runs inside try so that an exception from a malformed instruction still lets
  // Touch read the accessors.
  void ProcessingInstruction() override {
    try {
      TOxReadXML::ProcessingInstruction();
    } catch (const Exception&) {
    }
    Touch();
  }

private:
  void Touch() {
    Sum += GetQName().size() + GetLocalName().size() + GetTagHash() + GetTagHashB();
    Sum += GetElementText().size() + (IsLocalNameC() ? 1 : 0) + (IsLocalNameV() ? 1 : 0);
    for (int i = 0; i < Attributes().Count(); ++i)
      Sum += Attributes().GetValues(i).size() + Attributes().GetHashA(i) + Attributes().GetRawText(i).size();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The same bytes go through twice: pass 0 with LoadFromStream and pass 1 with
  // LoadFromStreamPlain, each with a fresh stream and reader. Exceptions are swallowed because
  // only memory faults count here.
  for (int plain = 0; plain < 2; ++plain) {
    TStringStream s(text);
    TTouchAll r;
    try {
      if (plain)
        r.LoadFromStreamPlain(s);
      else
        r.LoadFromStream(s);
    } catch (const Exception&) {
    }
  }
  return 0;
}
