// Registers the library's adapter, protocol and profile classes when the
// program starts and removes them, in reverse order, when it ends.
//
// Applications never refer to anything in this file, so a static link would
// leave it out; the tether target names tether_library_modules_anchor as an
// undefined symbol at link time, which keeps it in.

#include <array>

#include "tether/network_adapter/network_adapters_module.h"

namespace tether {
namespace {

struct TLibraryModule {
  void (*Register)();
  void (*UnRegister)();
};

// In start-up order. Each module registers its own classes in its own order.
constexpr std::array kLibraryModules{
    TLibraryModule{&RegisterNetworkAdapters, &UnRegisterNetworkAdapters},
};

class TLibraryModulesRegistration {
 public:
  TLibraryModulesRegistration() {
    for (const TLibraryModule& module : kLibraryModules) module.Register();
  }
  ~TLibraryModulesRegistration() {
    for (auto it = kLibraryModules.rbegin(); it != kLibraryModules.rend(); ++it) it->UnRegister();
  }
  TLibraryModulesRegistration(const TLibraryModulesRegistration&) = delete;
  TLibraryModulesRegistration& operator=(const TLibraryModulesRegistration&) = delete;
};

const TLibraryModulesRegistration gLibraryModulesRegistration;

}  // namespace
}  // namespace tether

extern "C" {
// Referenced only by the linker option described above.
extern const int tether_library_modules_anchor;
const int tether_library_modules_anchor = 0;
}
