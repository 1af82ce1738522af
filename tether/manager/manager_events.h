#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tether/manager/manager_info.h"
#include "tether/manager/profile_info.h"
#include "tether/platform/object.h"

namespace tether {

class TTetheringCustomStorage;

enum class TTetheringError { InitAdapterError };

// The manager's events. Sender is always the manager. Lists are the live
// objects and valid only during the call; records and texts are copies.
using TTetheringEndManagersDiscoveryEvent =
    std::function<void(TObject* Sender, const TTetheringManagerInfoList& ARemoteManagers)>;
// The list is empty when the profile-list request timed out.
using TTetheringEndProfilesDiscoveryEvent =
    std::function<void(TObject* Sender, const TTetheringProfileInfoList& ARemoteProfiles)>;
using TTetheringNewManagerEvent = std::function<void(TObject* Sender, const TTetheringManagerInfo& AManagerInfo)>;
using TTetheringRemoteManagerShutdownEvent =
    std::function<void(TObject* Sender, const std::string& AManagerIdentifier)>;
using TTetheringNotifyErrorEvent = std::function<void(TObject* Sender, TObject* Data, TTetheringError AError)>;
using TTetheringNotifyCommErrorEvent = std::function<void(
    TObject* Sender, const TTetheringManagerInfo& AManagerInfo, const TTetheringProfileInfo& AProfileInfo)>;
// Password enters as the manager's own; the handler may replace it.
using TTetheringRequestManagerPasswordEvent =
    std::function<void(TObject* Sender, const std::string& ARemoteIdentifier, std::string& Password)>;
using TTetheringManagerPairedEvent = std::function<void(TObject* Sender, const TTetheringManagerInfo& AManagerInfo)>;
using TTetheringErrorAuthEvent = std::function<void(TObject* Sender, const std::string& AManagerIdentifier)>;
using TTetheringUnPairManagerEvent = std::function<void(TObject* Sender, const TTetheringManagerInfo& AManagerInfo)>;
// AStorage enters empty; a storage put there is taken over by the manager.
using TTetheringOnRequestStorage =
    std::function<void(TObject* Sender, std::unique_ptr<TTetheringCustomStorage>& AStorage)>;

}  // namespace tether
