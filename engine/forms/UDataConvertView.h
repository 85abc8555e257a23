#pragma once
// Base of the page views: a view listens to the change signals of the page's
// controls and reports every change through its OnChange callback. While the
// view fills its controls from the model it suspends its handlers, so the
// fill reports nothing.
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>

#include "engine/forms/UNotifyEventMap.h"
#include "platform/rtl/SysUtils.h"

class QObject;

class TDataConvertView : public TObject {
public:
  TDataConvertView();
  ~TDataConvertView() override;

  // Checks the page's input; a subclass shows its own message box and answers
  // false on bad input. True in the base.
  virtual bool Validate() { return true; }

  // Connects the control's signal for the event to a handler (DoChange when
  // none is given) and records "<object name>.<event name>". Events:
  //   "OnChange"     line edit (file and folder edits too), text edit, syntax
  //                  edit and combo box text, spin boxes, date-time edits,
  //                  check boxes and radio buttons (toggled), radio groups;
  //   "OnClick"      buttons (clicked), combo boxes (activated), radio groups;
  //   "OnEditChange" the edit text of a combo box, the typed text of a line edit.
  // Any other pair raises Exception "Can not register <event> of <class> '<name>'".
  void RegisterControlEvent(QObject* control, const std::string& eventName, TNotifyEvent handler = nullptr);
  // Calls OnChange with the sender when it is set. An Exception it raises
  // (the server refused a query, a table is gone) is shown in a message box
  // and the page stays as it is.
  void DoChange(QObject* sender);
  // Suspends every registered handler (the handler in place at the first
  // suspension is kept and put back by EnableEvents).
  void DisableEvents();
  // Puts every registered handler back.
  void EnableEvents();
  bool EventsDisabled() const { return FEventsDisabled; }

  // "<control name>.<event name>" of every registration, in order.
  std::vector<std::string> GetRegisteredEvents() const;

  TNotifyEvent FOnChange;

protected:
  struct TControlEvent {
    std::string Name;
    QObject* Control = nullptr;
    TNotifyEvent Handler;
    QMetaObject::Connection Connection;
  };
  std::vector<std::unique_ptr<TControlEvent>> FControlEvents;
  bool FEventsDisabled = false;
  std::unique_ptr<TNotifyEventMap> FEventMap;
};
