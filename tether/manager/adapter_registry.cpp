/*
 * Keeps the map from adapter type to factory in a function-local static, which is built on first
 * use and so exists before any start-up registration reaches it. Registration, removal, lookup and
 * listing all go through that one map.
 */
#include "tether/manager/adapter_registry.h"

#include <map>

#include "tether/manager/tethering_adapter.h"

namespace tether {
namespace {

std::map<std::string, TTetheringAdapterClass>& Adapters() {
  static std::map<std::string, TTetheringAdapterClass> adapters;
  return adapters;
}

}  // namespace

void TTetheringAdapters::RegisterAdapter(TTetheringAdapterClass AnAdapter, const std::string& AType) {
  Adapters().emplace(AType, AnAdapter);
}

void TTetheringAdapters::UnRegisterAdapter(const std::string& AType) { Adapters().erase(AType); }

std::unique_ptr<TTetheringAdapter> TTetheringAdapters::GetAdapterInstance(const std::string& AType) {
  const auto found = Adapters().find(AType);
  if (found == Adapters().end()) return nullptr;
  return found->second();
}

std::vector<std::string> TTetheringAdapters::GetAdapterTypes() {
  std::vector<std::string> types;
  // Types come out sorted by name, as std::map orders them, not in registration order.
  for (const auto& entry : Adapters()) types.push_back(entry.first);
  return types;
}

}  // namespace tether
