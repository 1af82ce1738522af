#pragma once

#include <string>

#include "tether/manager/transform_events.h"
#include "tether/platform/component.h"

namespace tether {

// The abstract base of every profile: an application's end point inside a
// manager. Concrete profiles register a factory in TTetheringProfiles under
// their type name, with the (protocol, adapter) pairs they can be reached over.
class TTetheringProfile : public TComponent {
 public:
  explicit TTetheringProfile(TComponent* AOwner) : TComponent(AOwner) {}

  virtual std::string GetProfileType() const = 0;
  std::string ProfileType() const { return GetProfileType(); }

  // Transforms handed to every protocol the profile makes.
  TTetheringDataEvent OnAfterReceiveData;
  TTetheringDataEvent OnBeforeSendData;
  TTetheringStreamEvent OnAfterReceiveStream;
  TTetheringStreamEvent OnBeforeSendStream;
};

}  // namespace tether
