#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tether {

class TTetheringAdapter;

// The adapter class: its factory makes a new adapter, not yet given to a manager.
using TTetheringAdapterClass = std::unique_ptr<TTetheringAdapter> (*)();

// Process-wide map of adapter type names ("Network", …) to adapter classes.
// Written while the program starts and ends, read in between; takes no lock.
class TTetheringAdapters {
 public:
  // A name already present keeps its first class; the call does nothing.
  static void RegisterAdapter(TTetheringAdapterClass AnAdapter, const std::string& AType);
  static void UnRegisterAdapter(const std::string& AType);
  // A new adapter of that type, or null when the type is not registered.
  static std::unique_ptr<TTetheringAdapter> GetAdapterInstance(const std::string& AType);
  static std::vector<std::string> GetAdapterTypes();
};

}  // namespace tether
