#include "platform/db/UniKill.h"

#include <memory>
#include <string>
#include <thread>

#include "platform/db/Uni.h"

void KillQueryDetached(const TUniConnection& settings, unsigned long threadId) {
  if (threadId == 0) return;
  std::shared_ptr<TUniConnection> killer(settings.Clone());
  killer->ConnectionTimeout = 5;
  const std::string sql = "KILL QUERY " + std::to_string(threadId);
  std::thread([killer, sql] {
    try {
      killer->Open();
      killer->ExecSQL(sql);
    } catch (const std::exception&) {
      // The statement ended already, or the server is gone: nothing left to end.
    }
    killer->Close();
  }).detach();
}
