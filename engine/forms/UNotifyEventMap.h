#pragma once
// Change handlers saved by name ("<control name>.<event name>").
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

class QObject;

// A change handler; the sender is the control that changed (null when the
// change does not come from a control).
using TNotifyEvent = std::function<void(QObject* sender)>;

class TNotifyEventWrapper : public TObject {
public:
  explicit TNotifyEventWrapper(TNotifyEvent handler) : FHandler(std::move(handler)) {}
  TNotifyEvent FHandler;
};

class TNotifyEventMap : public TObject {
public:
  // Appends a handler under the name; earlier entries of the name are kept.
  void Add(const std::string& name, const TNotifyEvent& handler);
  // The handler of the first entry with that name; a name never added raises
  // EStringListError "List index out of bounds (-1)".
  TNotifyEvent Get(const std::string& name) const;
  bool Contains(const std::string& name) const;
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::pair<std::string, std::unique_ptr<TNotifyEventWrapper>>> FItems;
};
