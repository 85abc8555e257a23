/*
 * Keeps handlers as a list of name and wrapper pairs searched linearly; names may repeat, and
 * every lookup takes the earliest entry.
 */
#include "engine/forms/UNotifyEventMap.h"

void TNotifyEventMap::Add(const std::string& name, const TNotifyEvent& handler) {
  FItems.emplace_back(name, std::make_unique<TNotifyEventWrapper>(handler));
}

TNotifyEvent TNotifyEventMap::Get(const std::string& name) const {
  for (const auto& item : FItems)
    if (item.first == name) return item.second->FHandler;
  throw EStringListError("List index out of bounds (-1)");
}

bool TNotifyEventMap::Contains(const std::string& name) const {
  for (const auto& item : FItems)
    if (item.first == name) return true;
  return false;
}
