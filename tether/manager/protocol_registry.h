#pragma once

#include <memory>
#include <string>

namespace tether {

class TTetheringAdapter;
class TTetheringProfile;
class TTetheringProtocol;

// The protocol class: its factory makes a protocol bound to an adapter, in
// client role when AsClient is true and in server role otherwise.
using TTetheringProtocolClass =
    std::unique_ptr<TTetheringProtocol> (*)(TTetheringAdapter* AnAdapter, bool AsClient);

// Process-wide map of protocol type names ("TCP") to protocol classes.
// Written while the program starts and ends, read in between; takes no lock.
class TTetheringProtocols {
 public:
  // A name already present raises ETetheringException.
  static void RegisterProtocol(TTetheringProtocolClass AProtocol, const std::string& AProtocolType);
  static void UnRegisterProtocol(const std::string& AProtocolType);
  // A protocol for AProfile over AnAdapter, carrying the profile's transforms
  // and already communicating when the adapter listens; null for an unknown
  // type or when the class makes none.
  static std::unique_ptr<TTetheringProtocol> GetProtocolInstance(TTetheringProfile* AProfile,
                                                                 const std::string& AProtocolType,
                                                                 TTetheringAdapter* AnAdapter,
                                                                 bool AsClient);
};

}  // namespace tether
