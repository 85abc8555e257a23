/*
 * Connects each registered control's Qt change or click signal to a lambda that runs that
 * registration's handler unless events are suspended. The default handler is DoChange, which
 * forwards to FOnChange and shows any Exception in a message box. Each registration is an owned
 * TControlEvent named "<object name>.<event name>". DisableEvents parks every handler in FEventMap
 * under that name and nulls it; EnableEvents takes the handlers back, so the two are called as a
 * pair around a fill. The destructor disconnects every stored connection, so no signal reaches an
 * entry after the view is gone.
 */
#include "engine/forms/UDataConvertView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include "foundation/ULog.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/URadioGroup.h"
#include "foundation/forms/USyntaxEdit.h"

// FEventMap is created here because DisableEvents and EnableEvents use it without a null check.
TDataConvertView::TDataConvertView() : FEventMap(std::make_unique<TNotifyEventMap>()) {}

TDataConvertView::~TDataConvertView() {
  // The lambdas capture this and a raw pointer into an entry, so their connections must end before
  // the entries and the view are destroyed.
  for (auto& entry : FControlEvents) QObject::disconnect(entry->Connection);
}

void TDataConvertView::RegisterControlEvent(QObject* control, const std::string& eventName, TNotifyEvent handler) {
  auto entry = std::make_unique<TControlEvent>();
  entry->Name = control->objectName().toStdString() + "." + eventName;
  entry->Control = control;
  // With no handler given, the entry uses a lambda that calls DoChange, so a default registration
  // reports through FOnChange.
  entry->Handler = handler ? std::move(handler) : TNotifyEvent([this](QObject* s) { DoChange(s); });
  // The raw pointer stays valid after the move into FControlEvents because the entry lives on the
  // heap under its unique_ptr.
  TControlEvent* e = entry.get();
  auto fire = [this, e] {
    // The handler is read when the signal fires, not captured, so nulling or restoring it affects
    // the existing connection.
    if (FEventsDisabled || !e->Handler) return;
    e->Handler(e->Control);
  };

  QMetaObject::Connection c;
  if (eventName == "OnChange") {
    // The casts are tried in turn and the first matching class decides the signal; for example, a
    // QCheckBox matches none of the earlier classes and so reports toggled.
    if (auto* w = qobject_cast<TRadioGroup*>(control))
      c = QObject::connect(w, &TRadioGroup::OnChange, fire);
    else if (auto* w = qobject_cast<TSyntaxEdit*>(control))
      c = QObject::connect(w, &TSyntaxEdit::OnChange, fire);
    else if (auto* w = qobject_cast<QLineEdit*>(control))
      c = QObject::connect(w, &QLineEdit::textChanged, fire);
    else if (auto* w = qobject_cast<QComboBox*>(control))
      c = QObject::connect(w, &QComboBox::currentTextChanged, fire);
    else if (auto* w = qobject_cast<QSpinBox*>(control))
      c = QObject::connect(w, &QSpinBox::valueChanged, fire);
    else if (auto* w = qobject_cast<QDoubleSpinBox*>(control))
      c = QObject::connect(w, &QDoubleSpinBox::valueChanged, fire);
    else if (auto* w = qobject_cast<QDateTimeEdit*>(control))
      c = QObject::connect(w, &QDateTimeEdit::dateTimeChanged, fire);
    else if (auto* w = qobject_cast<QPlainTextEdit*>(control))
      c = QObject::connect(w, &QPlainTextEdit::textChanged, fire);
    else if (auto* w = qobject_cast<QTextEdit*>(control))
      c = QObject::connect(w, &QTextEdit::textChanged, fire);
    else if (auto* w = qobject_cast<QAbstractButton*>(control))
      c = QObject::connect(w, &QAbstractButton::toggled, fire);
  } else if (eventName == "OnClick") {
    if (auto* w = qobject_cast<TRadioGroup*>(control))
      c = QObject::connect(w, &TRadioGroup::OnClick, fire);
    else if (auto* w = qobject_cast<QAbstractButton*>(control))
      c = QObject::connect(w, &QAbstractButton::clicked, fire);
    else if (auto* w = qobject_cast<QComboBox*>(control))
      c = QObject::connect(w, &QComboBox::activated, fire);
  } else if (eventName == "OnEditChange") {
    if (auto* w = qobject_cast<QComboBox*>(control))
      c = QObject::connect(w, &QComboBox::editTextChanged, fire);
    else if (auto* w = qobject_cast<QLineEdit*>(control))
      c = QObject::connect(w, &QLineEdit::textEdited, fire);
  }
  // A default-constructed Connection converts to false, so an unknown event name, an unmatched
  // control class or a failed connect ends here before anything is stored.
  if (!c)
    throw Exception("Can not register " + eventName + " of " + control->metaObject()->className() + " '" +
                    control->objectName().toStdString() + "'");
  entry->Connection = c;
  FControlEvents.push_back(std::move(entry));
}

void TDataConvertView::DoChange(QObject* sender) {
  // With no callback set, the change is dropped.
  if (!FOnChange) return;
  // A change the page cannot take (a query the server refuses, a table that
  // is gone) is the user's to correct: it is shown, and the page stays.
  try {
    FOnChange(sender);
  } catch (const Exception& e) {
    // Only Exception is caught; any other exception type propagates to whatever emitted the
    // signal.
    TLog::Global()->Debug("Page change refused: " + e.Message());
    MessageDlg(e.Message(), mtError, mbOK);
  }
}

void TDataConvertView::DisableEvents() {
  for (auto& entry : FControlEvents) {
    // The map answers the first handler saved under a name, so a second
    // suspension cannot replace the handler that the first one saved.
    FEventMap->Add(entry->Name, entry->Handler);
    // With the handler null, the connected lambda does nothing, whatever FEventsDisabled says.
    entry->Handler = nullptr;
  }
  FEventsDisabled = true;
}

void TDataConvertView::EnableEvents() {
  // Get answers the first entry, so after two DisableEvents calls the handler restored is the one
  // from before the first call; the map is never cleared, so its entries accumulate.
  for (auto& entry : FControlEvents)
    if (FEventMap->Contains(entry->Name)) entry->Handler = FEventMap->Get(entry->Name);
  FEventsDisabled = false;
}

std::vector<std::string> TDataConvertView::GetRegisteredEvents() const {
  std::vector<std::string> result;
  // Entries are only ever appended, so this is registration order.
  for (const auto& entry : FControlEvents) result.push_back(entry->Name);
  return result;
}
