/*
 * Constructs the program's hidden, named profile; Start attaches its manager later.
 */
#include "tools/tether_peer/silent_profile.h"

namespace tether::peer {

TSilentProfile::TSilentProfile() : TTetheringProfile(nullptr, {}) {
  SetName("TetherPeerProfile");
  SetVisible(false);
}

}  // namespace tether::peer
