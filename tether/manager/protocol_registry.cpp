/*
 * Maps protocol type names to their factories and turns a name into a ready protocol bound to a
 * profile and an adapter. GetProtocolInstance looks the class up, builds the protocol, then
 * attaches the profile and its transforms before any communication starts.
 */
#include "tether/manager/protocol_registry.h"

#include <map>

#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_profile.h"
#include "tether/manager/tethering_protocol.h"
#include "tether/platform/format.h"

namespace tether {
namespace {

// A function-local static is built on first use, so it exists before any registration call,
// whatever order static initialisers run in.
std::map<std::string, TTetheringProtocolClass>& Protocols() {
  static std::map<std::string, TTetheringProtocolClass> protocols;
  return protocols;
}

}  // namespace

void TTetheringProtocols::RegisterProtocol(TTetheringProtocolClass AProtocol,
                                           const std::string& AProtocolType) {
  // emplace never overwrites, and .second is false when the name is already present.
  if (!Protocols().emplace(AProtocolType, AProtocol).second) {
    throw ETetheringException(Format(SProtocolAlreadyRegistered, {AProtocolType}));
  }
}

void TTetheringProtocols::UnRegisterProtocol(const std::string& AProtocolType) {
  // Erasing a name that is not registered does nothing.
  Protocols().erase(AProtocolType);
}

std::unique_ptr<TTetheringProtocol> TTetheringProtocols::GetProtocolInstance(
    TTetheringProfile* AProfile, const std::string& AProtocolType, TTetheringAdapter* AnAdapter,
    bool AsClient) {
  const auto found = Protocols().find(AProtocolType);
  if (found == Protocols().end()) return nullptr;
  std::unique_ptr<TTetheringProtocol> protocol = found->second(AnAdapter, AsClient);
  if (!protocol) return nullptr;
  // The profile and its transforms are attached before StartCommunication, so the protocol has
  // them in place from its first exchange. With a null adapter, or one that is not listening, the
  // protocol is returned without starting.
  protocol->SetProfile(AProfile);
  if (AProfile != nullptr) CopyTransforms(*AProfile, *protocol);
  if (AnAdapter != nullptr && AnAdapter->IsListening()) protocol->StartCommunication();
  return protocol;
}

}  // namespace tether
