#pragma once

#include <string>

#include "tether/platform/object.h"
#include "tether/platform/string_list.h"

namespace tether {

// Persistence that an application supplies to its manager: the manager's own
// identifier and the tokens of the managers it paired with before, as lines
// "identifier=token". The manager owns the storage it is given and calls it
// on the threads that change the tokens.
class TTetheringCustomStorage : public TObject {
 public:
  virtual std::string LoadManagerGUID() = 0;
  // The manager never calls it; the application may.
  virtual void SaveManagerGUID(const std::string& AIdentifier) = 0;
  virtual void LoadRemoteManagersGUIDs(TStringList& AGUIDPassList) = 0;
  virtual void SaveRemoteManagersGUIDs(const TStringList& AGUIDPassList) = 0;
};

}  // namespace tether
