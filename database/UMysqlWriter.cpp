#include "database/UMysqlWriter.h"

#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMysqlWriter, TMysqlWriter);

void TMysqlWriter::ChooseWriteMethod() {
  // The column kinds (binary or not) are known once the creator has prepared.
  FSqlCreator->Prepare();
  const std::string mode = Lower(GetWriteMode());
  if (FSqlCreator->GetHasBinaryLob())
    FWriteMethod = "one_by_one";
  else if (mode == "append" || mode == "replace")
    FWriteMethod = "values_array";
  else
    FWriteMethod = "one_by_one";
}
