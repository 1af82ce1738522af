/*
 * Connects adapters inside one process through a singleton TWire that maps connection strings to
 * communication threads. Each TInProcessCommThread attaches under its adapter type, the
 * connection-string separator and a number counting up from 1. It then listens and drains its
 * queue into HandleIncoming until terminated, and detaches at the end. TInProcessAdapter sends
 * discovery and shutdown notices as wire broadcasts, while point-to-point sends go through
 * TWire::Send. Tests steer the wire through TInProcessNetwork: a tap can watch or drop each
 * delivery, and refusing a type makes its threads start without listening.
 */
#include "tests/support/in_process_network.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "tether/comm/custom_comm.h"
#include "tether/comm/custom_server_comm.h"
#include "tether/consts.h"
#include "tether/exceptions.h"
#include "tether/manager/adapter_registry.h"
#include "tether/manager/communication_thread.h"
#include "tether/manager/manager_command.h"
#include "tether/manager/tethering_adapter.h"
#include "tether/manager/tethering_manager.h"
#include "tether/platform/format.h"

namespace tether::testing {
namespace {

class TInProcessCommThread;

// The wire: endpoints by adapter type and connection string.
class TWire {
 public:
  // A function-local static, created on first use and shared by every adapter in the process.
  // Reset clears only the tap and the refusals, never the endpoints or the counter.
  static TWire& Instance() {
    static TWire wire;
    return wire;
  }

  std::string Attach(std::string_view AType, TInProcessCommThread* AThread) {
    std::scoped_lock lock(FLock);
    // The counter only grows, so an address is never reused: the first attach of any type gets 1,
    // and the next attach of any type gets 2.
    std::string address = std::string(AType) + ConnectionStringSeparator + std::to_string(++FLastAddress);
    FEndpoints[address] = AThread;
    return address;
  }

  void Detach(const std::string& AAddress) {
    std::scoped_lock lock(FLock);
    FEndpoints.erase(AAddress);
  }

  // Raises like a failed send when nobody is there.
  void Send(std::string_view AType, const std::string& AFrom, const std::string& ATo, const std::string& AText);
  // To every endpoint of the type (itself included, as a broadcast comes
  // back), or to the listed ones only.
  void Broadcast(std::string_view AType, const std::string& AFrom, const std::string& AText,
                 const std::vector<std::string>& ATargets);

  void SetTap(TInProcessTap ATap) {
    std::scoped_lock lock(FLock);
    FTap = std::move(ATap);
  }
  void SetRefuse(std::string_view AType, bool ARefuse) {
    std::scoped_lock lock(FLock);
    if (ARefuse) {
      FRefused.insert(std::string(AType));
    } else {
      FRefused.erase(std::string(AType));
    }
  }
  bool Refuses(std::string_view AType) {
    std::scoped_lock lock(FLock);
    return FRefused.count(std::string(AType)) > 0;
  }
  void Reset() {
    std::scoped_lock lock(FLock);
    FTap = nullptr;
    FRefused.clear();
  }

 private:
  bool Deliver(std::string_view AType, const std::string& AFrom, const std::string& ATo, const std::string& AText);

  // The mutex is recursive, so code run while it is held, such as the tap, can call back into the
  // wire on the same thread.
  std::recursive_mutex FLock;  // guards everything below; held while an item is enqueued
  std::map<std::string, TInProcessCommThread*> FEndpoints;
  int FLastAddress = 0;
  TInProcessTap FTap;
  std::set<std::string> FRefused;
};

class TInProcessCommThread : public TTetheringManagerCommunicationThread {
 public:
  explicit TInProcessCommThread(TTetheringAdapter* AnAdapter) : TTetheringManagerCommunicationThread(AnAdapter) {}
  ~TInProcessCommThread() override { StopThread(); }

  bool IsListening() const override { return FListening; }

  void Receive(const std::string& AFrom, const std::string& AText) {
    std::string text = AText;
    // The terminator is stripped and the sender's address is put in front with the command
    // separator, forming the item that Execute later splits.
    if (!text.empty() && text.back() == ManagerCommandTerminator) text.pop_back();
    CommandQueue().Enqueue(AFrom + ManagerCommandSeparator + text);
  }

  // The shutdown notice is the transport's own, as on the network.
  void ProcessResponse(const std::string& AData, std::string& RemoteConnectionString,
                       std::string& result) override {
    TTetheringManagerCommand command;
    command.DecodeCommand(AData);
    // Anything but a well-formed shutdown with exactly one parameter goes to the base class
    // unchanged.
    if (!command.ValidCommand || command.CommandText != CmdShutdown || command.GetNumParams() != 1) {
      TTetheringManagerCommunicationThread::ProcessResponse(AData, RemoteConnectionString, result);
      return;
    }
    result.clear();
    const std::string& manager = command.Params[0];
    TTetheringManager* own = Adapter()->Manager();
    // Broadcasts come back to their sender, so the manager's own shutdown notice is ignored.
    if (own != nullptr && manager == own->Identifier()) return;
    std::string connection;
    // The connection known for that manager, if any, returns to Waiting before the adapter is told
    // of the shutdown.
    if (FindConnectionByManager(manager, connection)) SetState(connection, TPairingState::Waiting);
    Adapter()->DoRemoteManagerShutdown(manager);
  }

 protected:
  void Execute() override {
    // With refusal on, the thread still reports initialisation, but it never attaches, sets a
    // connection string or listens. It ends at once.
    if (TWire::Instance().Refuses(Adapter()->GetAdapterType())) {
      CommunicationThreadInitialized();
      return;
    }
    const std::string address = TWire::Instance().Attach(Adapter()->GetAdapterType(), this);
    Adapter()->SetLocalConnectionString(address);
    FListening = true;
    CommunicationThreadInitialized();
    while (!Terminated()) {
      CommandQueue().WaitCommand();
      // Every queued item is handled after each wake-up. The pass stops at an empty item or at
      // termination.
      for (std::string item = CommandQueue().Dequeue(); !item.empty() && !Terminated();
           item = CommandQueue().Dequeue()) {
        // The sender is everything before the first separator, and the rest, including any later
        // separators, is the command text.
        const std::size_t split = item.find(ManagerCommandSeparator);
        HandleIncoming(item.substr(0, split), item.substr(split + 1));
      }
    }
    // After detaching, sends to this address throw instead of reaching a stopped thread.
    TWire::Instance().Detach(address);
    FListening = false;
  }

  void DoSendCommand(const std::string& AConnection, const std::string& AData) override {
    TWire::Instance().Send(Adapter()->GetAdapterType(), Adapter()->AdapterConnectionString(), AConnection, AData);
  }

 private:
  // Atomic because other threads read IsListening while Execute sets it.
  std::atomic<bool> FListening{false};
};

bool TWire::Deliver(std::string_view AType, const std::string& AFrom, const std::string& ATo,
                    const std::string& AText) {
  const auto found = FEndpoints.find(ATo);
  // The target must exist and must start with the sender's type and separator, so an InProcessA
  // adapter cannot reach an InProcessB endpoint.
  if (found == FEndpoints.end() || found->first.rfind(std::string(AType) + ConnectionStringSeparator, 0) != 0) {
    return false;
  }
  // With no tap, every delivery goes through. A tap returning false drops the text, yet Deliver
  // still returns true, so a dropped send does not throw.
  if (!FTap || FTap(AType, ATo, AText)) found->second->Receive(AFrom, AText);
  return true;
}

void TWire::Send(std::string_view AType, const std::string& AFrom, const std::string& ATo,
                 const std::string& AText) {
  std::scoped_lock lock(FLock);
  if (!Deliver(AType, AFrom, ATo, AText)) throw ETetheringException(Format(SNoAvailableConnections, {ATo}));
}

void TWire::Broadcast(std::string_view AType, const std::string& AFrom, const std::string& AText,
                      const std::vector<std::string>& ATargets) {
  std::scoped_lock lock(FLock);
  if (!ATargets.empty()) {
    for (const std::string& target : ATargets) Deliver(AType, AFrom, target, AText);
    return;
  }
  // The addresses are copied first, and filtering by type happens in Deliver. The sender's own
  // endpoint is among them.
  std::vector<std::string> everyone;
  for (const auto& endpoint : FEndpoints) everyone.push_back(endpoint.first);
  for (const std::string& address : everyone) Deliver(AType, AFrom, address, AText);
}

class TInProcessAdapter : public TTetheringAdapter {
 public:
  explicit TInProcessAdapter(std::string_view AType) : FType(AType) {}
  ~TInProcessAdapter() override { ReleaseThreads(); }

  std::string GetAdapterType() const override { return FType; }
  uint32_t GetAutomaticTimeout() const override { return InProcessAutomaticTimeoutMs; }
  // No profile connections run in process.
  std::unique_ptr<TTetheringCustomComm> GetClientPeer(const std::string&) override { return nullptr; }
  std::unique_ptr<TTetheringCustomServerComm> GetServerPeer(const std::string&) override { return nullptr; }
  int MaxConnections() const override { return 0; }
  std::string GetTargetConnection(int, int) const override { return {}; }

  void NotifyShutdown() override {
    // No notice goes out without a listening thread and an attached manager whose identifier it
    // carries.
    if (CommThread() == nullptr || !CommThread()->IsListening() || Manager() == nullptr) return;
    Broadcast(CmdShutdown, {Manager()->Identifier()}, {});
  }

 protected:
  void DoDiscoverManagers(uint32_t, const std::vector<std::string>& ATargetList,
                          const std::vector<std::string>& AProfileGroups,
                          const std::vector<std::string>& AProfileTexts) override {
    // The first parameter is this adapter's connection string. Two filter parameters follow only
    // when a group or text filter is given, with an empty list written as EmptyToken. For example,
    // groups {g1, g2} and no texts give the connection, then g1 and g2 joined with ListSeparator,
    // then EmptyToken.
    std::vector<std::string> params{AdapterConnectionString()};
    if (!AProfileGroups.empty() || !AProfileTexts.empty()) {
      const auto filter = [](const std::vector<std::string>& AList) {
        return AList.empty() ? std::string(EmptyToken) : TTetheringManagerCommand::Join(ListSeparator, AList);
      };
      params.push_back(filter(AProfileGroups));
      params.push_back(filter(AProfileTexts));
    }
    Broadcast(CmdDiscoverManagers, std::move(params), ATargetList);
  }

  std::unique_ptr<TTetheringManagerCommunicationThread> DoCreateCommunicationThread() override {
    return std::make_unique<TInProcessCommThread>(this);
  }

  void DoStopListening() override {
    // The notice is sent before the base stops listening, because NotifyShutdown sends nothing
    // once the thread no longer listens.
    NotifyShutdown();
    TTetheringAdapter::DoStopListening();
  }

 private:
  void Broadcast(std::string_view ACommand, std::vector<std::string> AParams,
                 const std::vector<std::string>& ATargets) {
    // Without a manager, the library's ManagerVersion is used.
    const int32_t version = Manager() != nullptr ? Manager()->Version() : ManagerVersion;
    const std::string text =
        TTetheringManagerCommand::Create(std::string(ACommand), AdapterConnectionString(), version, std::move(AParams))
            .ToString();
    TWire::Instance().Broadcast(FType, AdapterConnectionString(), text, ATargets);
  }

  std::string FType;
};

std::unique_ptr<TTetheringAdapter> MakeAdapterA() { return std::make_unique<TInProcessAdapter>(InProcessAdapterA); }
std::unique_ptr<TTetheringAdapter> MakeAdapterB() { return std::make_unique<TInProcessAdapter>(InProcessAdapterB); }

}  // namespace

void RegisterInProcessAdapters() {
  TTetheringAdapters::RegisterAdapter(&MakeAdapterA, std::string(InProcessAdapterA));
  TTetheringAdapters::RegisterAdapter(&MakeAdapterB, std::string(InProcessAdapterB));
}

void TInProcessNetwork::SetTap(TInProcessTap ATap) { TWire::Instance().SetTap(std::move(ATap)); }

void TInProcessNetwork::SetRefuseListening(std::string_view AAdapterType, bool ARefuse) {
  TWire::Instance().SetRefuse(AAdapterType, ARefuse);
}

void TInProcessNetwork::Reset() { TWire::Instance().Reset(); }

}  // namespace tether::testing
