#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tether/platform/object.h"

namespace tether {

class TStream;

// Turns a data block into the bytes to use in its place (for example to
// encrypt before sending and decrypt after receiving).
using TTetheringDataEvent =
    std::function<std::vector<uint8_t>(TObject* Sender, const std::vector<uint8_t>& ADataBuffer)>;

// Reads AInputStream and writes its transformed content into AOutputStream.
using TTetheringStreamEvent =
    std::function<void(TObject* Sender, TStream& AInputStream, TStream& AOutputStream)>;

// Copies the four transforms from one holder to another (profile to protocol,
// protocol to channel).
template <typename From, typename To>
void CopyTransforms(const From& from, To& to) {
  to.OnAfterReceiveData = from.OnAfterReceiveData;
  to.OnBeforeSendData = from.OnBeforeSendData;
  to.OnAfterReceiveStream = from.OnAfterReceiveStream;
  to.OnBeforeSendStream = from.OnBeforeSendStream;
}

}  // namespace tether
