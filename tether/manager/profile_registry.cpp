/*
 * Keeps two process-wide maps keyed by profile type. One maps a type to the factory that builds a
 * profile for a manager, the other to the protocol and adapter pairs it may use. Both are
 * function-local statics, built on first use, and no lock guards them. A type must be registered
 * before pairs are added or read. Unregistering a type leaves its pairs in place.
 */
#include "tether/manager/profile_registry.h"

#include <algorithm>
#include <map>

#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/tethering_profile.h"
#include "tether/platform/format.h"

namespace tether {
namespace {

using TPairList = std::vector<TTetheringProtocolAdapterPair>;

std::map<std::string, TTetheringProfileClass>& Profiles() {
  // A function-local static is built on first call, so registrations from other files' static
  // initializers find it ready.
  static std::map<std::string, TTetheringProfileClass> profiles;
  return profiles;
}

std::map<std::string, TPairList>& ProfileProtocolsAdapters() {
  static std::map<std::string, TPairList> pairs;
  return pairs;
}

bool IsRegistered(const std::string& AType) { return Profiles().count(AType) != 0; }

}  // namespace

void TTetheringProfiles::RegisterProfile(TTetheringProfileClass AProfile, const std::string& AType) {
  // A duplicate type throws, and the first factory is kept.
  if (!Profiles().emplace(AType, AProfile).second) {
    throw ETetheringException(Format(SProfileAlreadyRegistered, {AType}));
  }
}

void TTetheringProfiles::UnRegisterProfile(const std::string& AType) { Profiles().erase(AType); }

void TTetheringProfiles::RegisterProfileProtocolAdapter(const std::string& AProfileType,
                                                        const std::string& AProtocol,
                                                        const std::string& AnAdapter) {
  if (!IsRegistered(AProfileType)) {
    throw ETetheringException(Format(SProfileNotRegistered, {AProfileType}));
  }
  // Adding the same pair twice stores it twice. The type's list is created on the first add.
  ProfileProtocolsAdapters()[AProfileType].push_back({AProtocol, AnAdapter});
}

void TTetheringProfiles::UnRegisterProfileProtocolAdapter(const std::string& AProfileType,
                                                          const std::string& AProtocol,
                                                          const std::string& AnAdapter) {
  const auto found = ProfileProtocolsAdapters().find(AProfileType);
  if (found == ProfileProtocolsAdapters().end()) return;
  TPairList& pairs = found->second;
  // Every pair equal to the given one is removed. An emptied list is dropped, so a later read of
  // its pairs throws.
  std::erase(pairs, TTetheringProtocolAdapterPair{AProtocol, AnAdapter});
  if (pairs.empty()) ProfileProtocolsAdapters().erase(found);
}

std::unique_ptr<TTetheringProfile> TTetheringProfiles::GetProfileInstance(const std::string& AType,
                                                                          TTetheringManager* AOwnerManager) {
  const auto found = Profiles().find(AType);
  // An unknown type gives null rather than throwing.
  if (found == Profiles().end()) return nullptr;
  return found->second(AOwnerManager);
}

std::vector<TTetheringProtocolAdapterPair> TTetheringProfiles::GetProfileProtocolAdapters(
    const std::string& AProfileType) {
  if (!IsRegistered(AProfileType)) {
    throw ETetheringException(Format(SProfileNotRegistered, {AProfileType}));
  }
  const auto found = ProfileProtocolsAdapters().find(AProfileType);
  if (found == ProfileProtocolsAdapters().end()) {
    throw ETetheringException(Format(SProfileWithoutProtocolAdapters, {AProfileType}));
  }
  // Returns a copy of the pair list.
  return found->second;
}

}  // namespace tether
