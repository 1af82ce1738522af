#include <memory>

#include "tether/manager/adapter_registry.h"
#include "tether/manager/tethering_adapter.h"

namespace {

class TProbeAdapter : public tether::TTetheringAdapter {
 public:
  std::string GetAdapterType() const override { return "StaticProbe"; }
  bool IsListening() const override { return false; }
  static std::unique_ptr<tether::TTetheringAdapter> CreateInstance() {
    return std::make_unique<TProbeAdapter>();
  }
};

struct TProbeRegistration {
  TProbeRegistration() { tether::TTetheringAdapters::RegisterAdapter(&TProbeAdapter::CreateInstance, "StaticProbe"); }
  ~TProbeRegistration() { tether::TTetheringAdapters::UnRegisterAdapter("StaticProbe"); }
};

const TProbeRegistration gProbeRegistration;

}  // namespace

extern "C" {
extern const int tether_probe_module_anchor;
const int tether_probe_module_anchor = 0;
}
