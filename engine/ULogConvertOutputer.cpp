/*
 * Registers a creator under the name "TLogConvertOutputer" that builds the outputer with the run's
 * log file, then writes each status's error text, warning text and closing summary to it through
 * Output.
 */
#include "engine/ULogConvertOutputer.h"

#include "database/UDBType.h"
#include "engine/UConvertSessionObjectFactory.h"

namespace {
// Runs once during static initialization, so the factory can build this outputer by name.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TLogConvertOutputer", [](const TCreatorArgs& a) {
    auto* outputer = new TLogConvertOutputer;
    outputer->SetLogFile(a.LogFile);
    return outputer;
  });
  return true;
}();
}  // namespace

void TLogConvertOutputer::OutputError(TConvertStatus* sender) { Output(sender->FErrorText); }

void TLogConvertOutputer::OutputMessage(TConvertStatus* sender) { Output(sender->FMessage); }

void TLogConvertOutputer::OutputEnd(TConvertStatus* sender) {
  if (!sender->FReaderDescription.empty() && !sender->FWriterDescription.empty()) {
    Output(sender->FReaderDescription);
    Output(sender->FWriterDescription);
  }
  // With 1500 rows done and 2 errors, the line is "1500 records    Elapsed: " and the time, then
  // ".  2 rows can not convert.".
  std::string line = std::to_string(sender->FDoneRows) + " records" +
                     "    Elapsed: " + MillisecondsToTimeText(sender->GetElapsedTime());
  if (sender->FErrorCount > 0) line += ".  " + std::to_string(sender->FErrorCount) + " rows can not convert.";
  Output(line);
}
