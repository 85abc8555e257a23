/*
 * Builds the MySQL logon dialog in code and supplies the hooks the base dialog calls.
 * InitControls, ShowOptions and ApplyOptions move settings between the controls and a
 * TMysqlDBLogonOption, ValidateInput checks the SSH fields and the ports, and OpenConnection picks
 * a default database when none was given. The controls carry the object names the base class looks
 * up: lblConnect, btnConnect, btnHelp, btnCancel and cbbRecentDatabases. Dropping down the
 * database combo connects without a database on a worker, lists the schemas, and then closes the
 * connection and the tunnel again.
 */
#include "database/forms/UMysqlLogonForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/ULogonOption.h"
#include "database/UMysqlDBDictionary.h"
#include "database/UMysqlDBLogonOption.h"
#include "database/USSHConnection.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The database combo tells when its list is about to drop down.
class TDropDownComboBox : public QComboBox {
public:
  using QComboBox::QComboBox;
  // Runs before the list opens, so items filled in by it show in the same drop-down.
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

QLineEdit* NewEdit(QWidget* parent, const char* name, bool masked = false) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption) {
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(name);
  return check;
}

// Typed values, passwords included, lose their surrounding blanks.
std::string Text(const QLineEdit* edit) { return Trim(StdStr(edit->text())); }

// What saving a password means, said plainly on both "Save Password" boxes.
const char* const kSavedPasswordNote =
    "The password is stored in an obfuscated form that anyone who can read the file can undo: it is "
    "not encrypted. Only the file's permissions protect it (the program writes its settings and "
    "session files readable by you alone, mode 0600).";

// Skipped when a default database is chosen, unless they are all there is.
const char* const kSystemSchemas[] = {"information_schema", "performance_schema", "mysql"};

}  // namespace

TMysqlLogonForm::TMysqlLogonForm(QWidget* parent) : TDBLogonForm(parent) {
  setObjectName("MysqlLogonForm");
  auto* recentLabel = new QLabel("Recent Databases", this);
  cbbRecentDatabases = new QComboBox(this);
  cbbRecentDatabases->setObjectName("cbbRecentDatabases");
  cbbRecentDatabases->setEditable(false);

  pgc1 = new QTabWidget(this);
  pgc1->setObjectName("pgc1");
  tsMysql = new QWidget(pgc1);
  tsMysql->setObjectName("tsMysql");
  edServer = NewEdit(tsMysql, "edServer");
  edServer->setText("localhost");
  edPort = NewEdit(tsMysql, "edPort");
  // The validator keeps typed text to integers from 0 to 65535; ValidateInput still checks what is
  // entered.
  edPort->setValidator(new QIntValidator(0, 65535, edPort));
  edPort->setText("3306");
  edUsername = NewEdit(tsMysql, "edUsername");
  edPassword = NewEdit(tsMysql, "edPassword", true);
  chkSavePassword = NewCheck(tsMysql, "chkSavePassword", "Save Password");
  chkSavePassword->setToolTip(kSavedPasswordNote);
  // A plain combo would not list the server's databases when it opens; this one calls
  // cbbDatabaseDropDown first.
  auto* database = new TDropDownComboBox(tsMysql);
  database->OnDropDown = [this] { cbbDatabaseDropDown(); };
  cbbDatabase = database;
  cbbDatabase->setObjectName("cbbDatabase");
  cbbDatabase->setEditable(true);
  // A typed name is not added to the list.
  cbbDatabase->setInsertPolicy(QComboBox::NoInsert);
  chkUseUnicode = NewCheck(tsMysql, "chkUseUnicode", "Use Unicode");
  chkUseUnicode->setChecked(true);
  auto* mysqlForm = new QFormLayout(tsMysql);
  mysqlForm->addRow("MySQL Host Address", edServer);
  mysqlForm->addRow("Port", edPort);
  mysqlForm->addRow("Username", edUsername);
  mysqlForm->addRow("Password", edPassword);
  mysqlForm->addRow("", chkSavePassword);
  mysqlForm->addRow("Database", cbbDatabase);
  mysqlForm->addRow("", chkUseUnicode);
  pgc1->addTab(tsMysql, "MySQL");

  tsSSH = new QWidget(pgc1);
  tsSSH->setObjectName("tsSSH");
  chkUseSSH = NewCheck(tsSSH, "chkUseSSH", "Use SSH Tunneling");
  edSSHHost = NewEdit(tsSSH, "edSSHHost");
  seSSHPort = new QSpinBox(tsSSH);
  seSSHPort->setObjectName("seSSHPort");
  seSSHPort->setRange(0, 65535);
  seSSHPort->setValue(22);
  edSSHUserName = NewEdit(tsSSH, "edSSHUserName");
  edSSHPassword = NewEdit(tsSSH, "edSSHPassword", true);
  chkSSHSavePassword = NewCheck(tsSSH, "chkSSHSavePassword", "Save Password");
  chkSSHSavePassword->setToolTip(kSavedPasswordNote);
  auto* sshForm = new QFormLayout(tsSSH);
  sshForm->addRow(chkUseSSH);
  sshForm->addRow("SSH Host Address", edSSHHost);
  sshForm->addRow("SSH Port", seSSHPort);
  sshForm->addRow("User name", edSSHUserName);
  sshForm->addRow("Password", edSSHPassword);
  sshForm->addRow("", chkSSHSavePassword);
  pgc1->addTab(tsSSH, "SSH");
  // clicked fires only for user clicks, so code that sets the box with setChecked calls
  // chkUseSSHClick itself, as ShowOptions and InitControls do.
  connect(chkUseSSH, &QCheckBox::clicked, this, &TMysqlLogonForm::chkUseSSHClick);

  lblConnect = new QLabel("Not Connected", this);
  lblConnect->setObjectName("lblConnect");
  // Sized before resize and the fixed frame, so the buttons beside it never shift.
  FitStatusLine(lblConnect);
  btnHelp = new QPushButton("Help", this);
  btnHelp->setObjectName("btnHelp");
  btnHelp->setAutoDefault(false);
  btnConnect = new QPushButton("Connect", this);
  btnConnect->setObjectName("btnConnect");
  // Connect is the default button, so Enter connects; Help and Cancel are kept from taking Enter.
  btnConnect->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);

  auto* top = new QHBoxLayout();
  top->addWidget(recentLabel);
  top->addWidget(cbbRecentDatabases, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(lblConnect, 1);
  bottom->addWidget(btnHelp);
  bottom->addWidget(btnConnect);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pgc1, 1);
  layout->addLayout(bottom);
  setTabOrder(edServer, edPort);
  setTabOrder(edPort, edUsername);
  setTabOrder(edUsername, edPassword);
  setTabOrder(edPassword, chkSavePassword);
  setTabOrder(chkSavePassword, cbbDatabase);
  setTabOrder(cbbDatabase, chkUseUnicode);
  // The box starts unticked, so the SSH fields start disabled.
  chkUseSSHClick();
  resize(394, 373);
  SetFixedDialogFrame(this);
}

TMysqlLogonForm::~TMysqlLogonForm() = default;

void TMysqlLogonForm::InitControls() {
  InitRecentDatabases();
  // Without saved connections, the fields fall back to root on localhost, port 3306, with Unicode
  // on.
  if (cbbRecentDatabases->count() == 0) {
    edUsername->setText("root");
    edPassword->clear();
    edServer->setText("localhost");
    cbbDatabase->setEditText("");
    edPort->setText("3306");
    chkUseUnicode->setChecked(true);
  }
  chkUseSSHClick();
  // The first thing to type: the password of a saved connection, else the host.
  (cbbRecentDatabases->count() > 0 ? edPassword : edServer)->setFocus();
}

void TMysqlLogonForm::ShowOptions(TDBLogonOption* option) {
  auto* o = CheckedCast<TMysqlDBLogonOption>(option);
  edUsername->setText(QStr(o->Username));
  edPassword->setText(QStr(o->Password));
  chkSavePassword->setChecked(o->SavePassword);
  edServer->setText(QStr(o->Server));
  cbbDatabase->setEditText(QStr(o->Database));
  // A saved port that is not a number shows as 0.
  edPort->setText(QString::number(StrToIntDef(o->Port, 0)));
  chkUseUnicode->setChecked(o->UseUnicodeAsBool());
  chkUseSSH->setChecked(o->UseSSH);
  edSSHHost->setText(QStr(o->SSHOption->SSHHost));
  seSSHPort->setValue(o->SSHOption->SSHPort);
  edSSHUserName->setText(QStr(o->SSHOption->SSHUserName));
  edSSHPassword->setText(QStr(o->SSHOption->SSHPassword));
  chkSSHSavePassword->setChecked(o->SSHOption->SSHSavePassword);
  // setChecked emits no clicked, so the SSH fields are enabled here by hand.
  chkUseSSHClick();
}

void TMysqlLogonForm::ApplyOptions(TDBLogonOption* option) {
  auto* o = CheckedCast<TMysqlDBLogonOption>(option);
  o->Username = Text(edUsername);
  o->Password = Text(edPassword);
  o->SavePassword = chkSavePassword->isChecked();
  o->Server = Text(edServer);
  o->Database = Trim(StdStr(cbbDatabase->currentText()));
  // As typed: a port that is no port is refused as such (ValidateInput), never taken for another.
  o->Port = Text(edPort);
  // Stored as the text True or False.
  o->UseUnicode = chkUseUnicode->isChecked() ? "True" : "False";
  o->UseSSH = chkUseSSH->isChecked();
  o->SSHOption->SSHHost = Text(edSSHHost);
  o->SSHOption->SSHPort = seSSHPort->value();
  o->SSHOption->SSHUserName = Text(edSSHUserName);
  o->SSHOption->SSHPassword = Text(edSSHPassword);
  o->SSHOption->SSHSavePassword = chkSSHSavePassword->isChecked();
}

bool TMysqlLogonForm::ValidateInput() {
  // Shows the warning, turns to the page of the offending field and focuses it; the caller gets
  // false.
  auto refuse = [this](const std::string& text, QWidget* page, QWidget* control) {
    MessageDlg(text, mtWarning, mbOK);
    pgc1->setCurrentWidget(page);
    control->setFocus();
    return false;
  };
  // SSH fields are checked only when tunnelling is ticked, and the first empty field is the one
  // refused.
  if (chkUseSSH->isChecked()) {
    if (Text(edSSHHost).empty()) return refuse("Please input SSH Host Address.", tsSSH, edSSHHost);
    if (Text(edSSHUserName).empty()) return refuse("Please input SSH Username.", tsSSH, edSSHUserName);
    if (Text(edSSHPassword).empty()) return refuse("Please input SSH Password.", tsSSH, edSSHPassword);
  }
  // The ports are checked as the logon checks them everywhere, before any connection.
  ApplyOptions(FDBLogonOption);
  if (const std::string problem = FDBLogonOption->CheckPorts(); !problem.empty()) {
    // A bad server port leads to the MySQL page; otherwise the problem lies with the SSH port.
    const bool serverPort = !PortProblem("Port", Text(edPort)).empty();
    return refuse(problem, serverPort ? tsMysql : tsSSH, serverPort ? static_cast<QWidget*>(edPort) : seSSHPort);
  }
  return true;
}

void TMysqlLogonForm::OpenConnection() {
  TDBLogonForm::OpenConnection();
  // Only an open connection with no database named gets a default.
  if (FConnection->Connected() && FConnection->Database.empty()) SelectDefaultDatabase();
}

// Runs on the worker that connects; the combo is set on the window's thread.
void TMysqlLogonForm::SelectDefaultDatabase() {
  // Picks the first non-system schema in list order, else the first schema of all; for example,
  // information_schema, mysql, shop gives shop. With no schemas nothing changes.
  TMysqlDBDictionary dictionary;
  dictionary.SetConnection(FConnection);
  std::unique_ptr<TStringList> names = dictionary.GetSchemaNames();
  std::string chosen;
  for (int i = 0; i < names->Count() && chosen.empty(); ++i) {
    bool system = false;
    for (const char* s : kSystemSchemas) system = system || (*names)[i] == s;
    if (!system) chosen = (*names)[i];
  }
  if (chosen.empty() && names->Count() > 0) chosen = (*names)[0];
  if (chosen.empty()) return;
  // The session is switched with use and the quoted name before the choice is recorded on the
  // connection.
  FConnection->ExecSQL("use " + dictionary.GetDBHelper()->QuoteCatalogName(chosen));
  FConnection->Database = chosen;
  // Captures by reference, so the combo is set from the chosen text on the window's thread.
  CallOnWindowThread([&] { cbbDatabase->setEditText(QStr(chosen)); });
}

// Validates, then opens a connection with its database cleared, lists the schemas into names and
// closes it again, so the dialog is never left connected. It returns false on refused input or on
// failure, and the error is shown unless the attempt was cancelled.
bool TMysqlLogonForm::ConnectWithoutDatabase(std::unique_ptr<TStringList>& names) {
  if (!ValidateInput()) return false;
  try {
    ApplyOptions(FDBLogonOption);
    FDBLogonOption->WriteToConnection(FConnection, FSSHConnection);
    FConnection->Database.clear();
    RunConnectWork([this, &names] {
      // The base OpenConnection is used, so no default database is selected while listing.
      TDBLogonForm::OpenConnection();
      TMysqlDBDictionary dictionary;
      dictionary.SetConnection(FConnection);
      names = dictionary.GetSchemaNames();
      FConnection->Close();
      if (FSSHConnection) FSSHConnection->Disconnect();
    });
  } catch (const std::exception& e) {
    // Any failure to reach the server (its own error or the tunnel's) is shown.
    FConnection->Close();
    if (FSSHConnection) FSSHConnection->Disconnect();
    if (!ConnectCancelled()) MessageDlg(ConnectErrorText(e), mtError, mbOK);
    return false;
  }
  return true;
}

void TMysqlLogonForm::cbbDatabaseDropDown() {
  const std::string text = StdStr(cbbDatabase->currentText());
  // Skipped while a connect runs, and when the list was already fetched for the same text;
  // changing the text lists again.
  if (Connecting() || (FListed && text == FListedText)) return;
  std::unique_ptr<TStringList> names;
  if (!ConnectWithoutDatabase(names) || !names) return;
  cbbDatabase->clear();
  for (int i = 0; i < names->Count(); ++i) cbbDatabase->addItem(QStr((*names)[i]));
  int index = names->IndexOf(text);
  // A typed name that is on the list stays chosen, otherwise the first entry; an empty list leaves
  // index -1.
  if (index < 0 && names->Count() > 0) index = 0;
  cbbDatabase->setCurrentIndex(index);
  FListed = true;
  FListedText = StdStr(cbbDatabase->currentText());
}

// The four SSH fields follow the box; the box itself always stays enabled.
void TMysqlLogonForm::chkUseSSHClick() {
  const bool on = chkUseSSH->isChecked();
  edSSHHost->setEnabled(on);
  seSSHPort->setEnabled(on);
  edSSHUserName->setEnabled(on);
  edSSHPassword->setEnabled(on);
}
