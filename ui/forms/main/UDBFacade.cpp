/*
 * Routes logon, logoff, connection state and caption through the factory's logon object,
 * connection and dictionary; Logon and GetConnectionCaption throw when no factory was set, while
 * Logoff and IsConnected treat a missing factory as logged off.
 */
#include "ui/forms/main/UDBFacade.h"

#include "database/UDBObjectFactory.h"
#include "database/forms/UDBLogonForm.h"

namespace {
void CheckFactory(const TDBObjectFactory* factory) {
  if (!factory) throw Exception("No database object factory: the application object is not created");
}
}  // namespace

bool TDBFacade::Logon(QWidget* parent) {
  CheckFactory(FFactory);
  TDBLogon& logon = *FFactory->GetDBLogon();
  // Any earlier session is closed before the dialog opens, so the dialog always starts from a
  // closed connection.
  logon.Disconnect();
  return ShowLogonDialog(logon, parent);
}

bool TDBFacade::Logoff() {
  if (!FFactory) return true;
  TDBLogon& logon = *FFactory->GetDBLogon();
  logon.Disconnect();
  return !logon.IsConnected();
}

bool TDBFacade::IsConnected() const { return FFactory && FFactory->GetConnection()->Connected(); }

std::string TDBFacade::GetConnectionCaption() const {
  CheckFactory(FFactory);
  return FFactory->GetDBDictionary()->GetConnectionDescription();
}
