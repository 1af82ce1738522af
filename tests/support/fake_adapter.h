#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tether/comm/custom_comm.h"
#include "tether/comm/custom_server_comm.h"
#include "tether/manager/communication_thread.h"
#include "tether/manager/tethering_adapter.h"

namespace tether::testing {

// A communication thread that talks to nobody: it reports its start-up at
// once, "listens" when told to, and waits to be stopped. Sending fails.
class TFakeCommThread : public TTetheringManagerCommunicationThread {
 public:
  TFakeCommThread(TTetheringAdapter* AnAdapter, bool AListening);
  ~TFakeCommThread() override;

  bool IsListening() const override { return FListening; }

 protected:
  void Execute() override;
  void DoSendCommand(const std::string& AConnection, const std::string& AData) override;

 private:
  const bool FListening;
};

// An adapter of any type name that opens no socket: its discovery finds
// nobody and its thread is a TFakeCommThread. Tests register factories of
// their own, under names no module uses, that make these.
class TFakeAdapter : public TTetheringAdapter {
 public:
  TFakeAdapter(std::string AType, bool AListens);
  ~TFakeAdapter() override;

  std::string GetAdapterType() const override { return FType; }
  uint32_t GetAutomaticTimeout() const override { return 100; }
  // No profile connections run over this transport.
  std::unique_ptr<TTetheringCustomComm> GetClientPeer(const std::string&) override { return nullptr; }
  std::unique_ptr<TTetheringCustomServerComm> GetServerPeer(const std::string&) override { return nullptr; }
  int MaxConnections() const override { return 0; }
  std::string GetTargetConnection(int, int) const override { return {}; }

 protected:
  void DoDiscoverManagers(uint32_t Timeout, const std::vector<std::string>& ATargetList,
                          const std::vector<std::string>& AProfileGroups,
                          const std::vector<std::string>& AProfileTexts) override;
  std::unique_ptr<TTetheringManagerCommunicationThread> DoCreateCommunicationThread() override;

 private:
  const std::string FType;
  const bool FListens;
};

}  // namespace tether::testing
