/*
 * Implements the protocol base's non-virtual helpers. String sends and receives convert through
 * UTF-8 around the descendant's byte primitives, tokens come from the adapter's manager, and
 * random strings use the shared alphabet.
 */
#include "tether/manager/tethering_protocol.h"

#include <string>

#include "tether/consts.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/crypto_random.h"
#include "tether/platform/utf8.h"

namespace tether {

void TTetheringProtocol::SendData(std::string_view AData) { DoSendData(Utf8ToBytes(AData)); }

std::string TTetheringProtocol::ReceiveStringData() { return BytesToUtf8(ReceiveData()); }

std::string TTetheringProtocol::GenerateToken(const std::string& AManager, const std::string& Seed) const {
  if (FAdapter == nullptr || FAdapter->Manager() == nullptr) return std::string();
  return FAdapter->Manager()->GenerateToken(AManager, Seed);
}

std::string TTetheringProtocol::GetRandomString(int Len) {
  // A zero or negative length returns empty before the cast, which would turn a negative length
  // into a huge size_t.
  if (Len <= 0) return std::string();
  return RandomString(static_cast<std::size_t>(Len), RandomStringAlphabet);
}

}  // namespace tether
