#pragma once
// The logon of one database side: its connection and logon settings, the
// logons from an INI section and from command-line parameters, and the check
// that the connection still answers.
#include <functional>
#include <memory>
#include <string>

#include "database/UDBLogonOption.h"
#include "database/USSHConnection.h"
#include "platform/db/Uni.h"

class TDBLogon : public TObject {
public:
  // name: the database type or provider name ("Mysql", "MySQL").
  explicit TDBLogon(const std::string& name);
  ~TDBLogon() override;

  TDBLogonOption* GetLogonOption() const { return FLogonOption.get(); }
  TUniConnection* GetConnection() const { return FConnection.get(); }
  const std::string& GetProviderName() const { return FProviderName; }
  // The SSH tunnel; its key question is set by the window.
  TSSHConnection* GetTunnel() const { return FTunnel.get(); }

  // Raises "Can not via ini login database <db>. <message>" when the logon
  // fails; a setting that is refused (a port that is no port) raises
  // ELogonSettingError before anything is connected.
  // The logon parameters of the command line (params, name=value lines),
  // when given, take the place of the section's values of their keys.
  bool LogonFromIni(const std::string& fileName, const std::string& section, const TStringList* params = nullptr);
  // params: name=value lines. Raises "Can not via cmd login database <db>. <message>",
  // or ELogonSettingError as LogonFromIni does.
  bool LogonFromCmdLine(const TStringList& params);
  void Disconnect();
  bool IsConnected() const;
  // Runs the dialect's check statement; when it fails the connection is opened
  // anew. Never raises: a failed reopen is reported through OnShowMessage.
  bool CheckConnection();
  std::string GetConnectionDescription();

  // Shows a message to the user (the window sets it); without it the message
  // goes to the log at error level.
  std::function<void(const std::string&)> OnShowMessage;

private:
  // Raises ELogonSettingError for a setting no connection may be tried with.
  void CheckSettings();

  std::string FProviderName;
  std::unique_ptr<TUniProvider> FProvider;
  std::unique_ptr<TSSHConnection> FTunnel;
  std::unique_ptr<TDBLogonOption> FLogonOption;
  std::unique_ptr<TUniConnection> FConnection;
};
