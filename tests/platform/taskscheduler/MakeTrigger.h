#pragma once
// A trigger of a kind from its start, set further by a function, for the tables of the tests.
#include <functional>
#include <string>

#include "platform/taskscheduler/TaskDefinition.h"

inline ITrigger MakeTrigger(int type, const std::string& start, const std::function<void(ITrigger&)>& set = {}) {
  ITrigger t;
  t.Type = type;
  t.StartBoundary = start;
  if (set) set(t);
  return t;
}
