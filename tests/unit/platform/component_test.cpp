/*
 * Checks component lifetime links: free notifications, which tell a registered component when
 * another is destroyed, and ownership, where an owner lists the children it owns and destroys them
 * with itself. TWatcher records every notification it receives and clears its Reference field when
 * the referenced component is removed.
 */
#include "tether/platform/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tether {
namespace {

// Records what it is told and forgets a referenced component that goes away,
// the way library components drop their references.
class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  // Every notification received, in order, as a pair of component and operation.
  std::vector<std::pair<TComponent*, TOperation>> Told;
  TComponent* Reference = nullptr;

 protected:
  // Calls the base handler first so that its own bookkeeping still runs, then records the call.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Told.emplace_back(AComponent, Operation);
    if (Operation == TOperation::Remove && AComponent == Reference) Reference = nullptr;
  }
};

// The link works in both directions: the registered side is told whichever of the two is
// destroyed.
TEST(Component, FreeNotificationTellsEitherSideWhenTheOtherGoes) {
  TWatcher watcher;
  auto watched = std::make_unique<TWatcher>();
  watcher.Reference = watched.get();
  watcher.FreeNotification(watched.get());
  watched.reset();
  EXPECT_EQ(watcher.Reference, nullptr);

  auto second = std::make_unique<TWatcher>();
  {
    TWatcher short_lived;
    second->Reference = &short_lived;
    short_lived.FreeNotification(second.get());
  }
  EXPECT_EQ(second->Reference, nullptr);
}

TEST(Component, RemovedFreeNotificationIsNotCalled) {
  TWatcher watcher;
  auto watched = std::make_unique<TWatcher>();
  watcher.FreeNotification(watched.get());
  watcher.RemoveFreeNotification(watched.get());
  TComponent* gone = watched.get();
  watched.reset();
  // After RemoveFreeNotification, no notification about the destroyed component may be recorded.
  for (const auto& [component, operation] : watcher.Told) EXPECT_NE(component, gone);
}

TEST(Component, OwnerListsAndFreesWhatItOwns) {
  TWatcher owner;
  // Own takes the unique_ptr and returns a plain pointer, and the owner is told Insert.
  auto* owned = owner.Own(std::make_unique<TWatcher>(&owner));
  owned->SetName("Child");
  EXPECT_EQ(owned->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1u);
  EXPECT_EQ(owner.FindComponent("Child"), owned);
  ASSERT_FALSE(owner.Told.empty());
  EXPECT_EQ(owner.Told.back(), std::make_pair(static_cast<TComponent*>(owned), TOperation::Insert));

  TWatcher observer;
  observer.Reference = owned;
  observer.FreeNotification(owned);
  {
    auto doomed = std::make_unique<TWatcher>();
    // The child registers on observer and is destroyed along with doomed at the end of this block.
    doomed->Own(std::make_unique<TWatcher>(doomed.get()))->FreeNotification(&observer);
  }
  // The single entry is the doomed child's removal; the registration on owned produced no entry.
  EXPECT_EQ(observer.Told.size(), 1u);  // the owned child was freed with its owner
}

TEST(Component, AChildOutlivingItsOwnerForgetsIt) {
  auto child = std::make_unique<TWatcher>();
  {
    TWatcher owner;
    auto adopted = std::make_unique<TWatcher>(&owner);
    EXPECT_EQ(adopted->Owner(), &owner);
    child = std::move(adopted);
  }
  // The owner's destruction clears the child's Owner pointer, while the unique_ptr keeps the child
  // alive.
  EXPECT_EQ(child->Owner(), nullptr);
}

}  // namespace
}  // namespace tether
