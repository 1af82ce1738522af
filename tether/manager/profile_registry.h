#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tether {

class TTetheringManager;
class TTetheringProfile;

// The profile class: its factory makes a profile owned by that manager.
using TTetheringProfileClass = std::unique_ptr<TTetheringProfile> (*)(TTetheringManager* AOwnerManager);

// One way a profile can be reached: Key is the protocol type, Value the adapter type.
struct TTetheringProtocolAdapterPair {
  std::string Key;
  std::string Value;
  bool operator==(const TTetheringProtocolAdapterPair&) const = default;
};

// Process-wide map of profile type names ("APPLICATION") to profile classes,
// and of each type to the (protocol, adapter) pairs it may be reached over, in
// the order registered. Written while the program starts and ends, read in
// between; takes no lock.
class TTetheringProfiles {
 public:
  // Raises ETetheringException when the type is already registered.
  static void RegisterProfile(TTetheringProfileClass AProfile, const std::string& AType);
  // Leaves the type's pairs in place.
  static void UnRegisterProfile(const std::string& AType);
  // Raises ETetheringException when the profile type is not registered. The
  // same pair may be added twice.
  static void RegisterProfileProtocolAdapter(const std::string& AProfileType, const std::string& AProtocol,
                                             const std::string& AnAdapter);
  // Removes every copy of the pair; a type left without pairs loses its list.
  static void UnRegisterProfileProtocolAdapter(const std::string& AProfileType, const std::string& AProtocol,
                                               const std::string& AnAdapter);
  // A new profile of that type, or null when the type is not registered.
  static std::unique_ptr<TTetheringProfile> GetProfileInstance(const std::string& AType,
                                                               TTetheringManager* AOwnerManager);
  // The type's pairs in registration order. Raises ETetheringException when the
  // type is not registered or has no pairs.
  static std::vector<TTetheringProtocolAdapterPair> GetProfileProtocolAdapters(const std::string& AProfileType);
};

}  // namespace tether
