#pragma once
// The main window's one entry to the source database: logon through the logon
// dialog, logoff, the connection state and the text of the caption.
#include <string>

class QWidget;
class TDBObjectFactory;

class TDBFacade {
public:
  // The database (not owned), set right after creation.
  void SetFactory(TDBObjectFactory* factory) { FFactory = factory; }
  TDBObjectFactory* GetFactory() const { return FFactory; }
  // Closes an open connection, then the logon dialog; true when connected.
  bool Logon(QWidget* parent = nullptr);
  // Closes the connection; true when it is closed afterwards.
  bool Logoff();
  bool IsConnected() const;
  // The dictionary's description of the connection (user, server, port, database).
  std::string GetConnectionCaption() const;

private:
  TDBObjectFactory* FFactory = nullptr;
};
