/*
 * Defines an adapter type, "StaticProbe", whose only effect is to register itself with the adapter
 * registry. A namespace-scope object registers it during static initialisation and unregisters it
 * when that object is destroyed. Every adapter method returns null, zero or empty values. The
 * exported C constant gives a link step a symbol to reference, and whether this object file is
 * linked in decides whether the registration runs.
 */
#include <memory>

#include "tether/comm/custom_comm.h"
#include "tether/comm/custom_server_comm.h"
#include "tether/manager/adapter_registry.h"
#include "tether/manager/communication_thread.h"
#include "tether/manager/tethering_adapter.h"

namespace {

// Only its registration matters: it is never given to a manager, so it never
// listens and has no communication thread to make.
class TProbeAdapter : public tether::TTetheringAdapter {
 public:
  // ReleaseThreads runs here, while the object is still a TProbeAdapter, not from the base
  // destructor.
  ~TProbeAdapter() override { ReleaseThreads(); }
  std::string GetAdapterType() const override { return "StaticProbe"; }
  uint32_t GetAutomaticTimeout() const override { return 0; }
  std::unique_ptr<tether::TTetheringCustomComm> GetClientPeer(const std::string&) override { return nullptr; }
  std::unique_ptr<tether::TTetheringCustomServerComm> GetServerPeer(const std::string&) override {
    return nullptr;
  }
  int MaxConnections() const override { return 0; }
  std::string GetTargetConnection(int, int) const override { return {}; }
  static std::unique_ptr<tether::TTetheringAdapter> CreateInstance() {
    return std::make_unique<TProbeAdapter>();
  }

 protected:
  void DoDiscoverManagers(uint32_t, const std::vector<std::string>&, const std::vector<std::string>&,
                          const std::vector<std::string>&) override {}
  std::unique_ptr<tether::TTetheringManagerCommunicationThread> DoCreateCommunicationThread() override {
    return nullptr;
  }
};

struct TProbeRegistration {
  // The factory is registered under the same name that GetAdapterType reports.
  TProbeRegistration() { tether::TTetheringAdapters::RegisterAdapter(&TProbeAdapter::CreateInstance, "StaticProbe"); }
  ~TProbeRegistration() { tether::TTetheringAdapters::UnRegisterAdapter("StaticProbe"); }
};

const TProbeRegistration gProbeRegistration;

}  // namespace

extern "C" {
// A namespace-scope const would otherwise have internal linkage. The extern declaration makes it
// external, with an unmangled C name that a link can require.
extern const int tether_probe_module_anchor;
const int tether_probe_module_anchor = 0;
}
