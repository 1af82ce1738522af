/*
 * Keeps the owner–child lists and the two-way free-notification links between components. A child
 * registers with its owner when it is built and unregisters in its destructor. A FreeNotification
 * link is stored on both sides, so freeing either end calls the other's Notification with Remove.
 * The destructor notifies observers first, then frees its owned components, then detaches the
 * children that remain.
 */
#include "tether/platform/component.h"

#include <algorithm>
#include <utility>

namespace tether {
namespace {

void Erase(std::vector<TComponent*>& list, TComponent* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// FOwner starts null; InsertComponent sets it and adds this to the owner's list.
TComponent::TComponent(TComponent* AOwner) : FOwner(nullptr) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  NotifyObserversOfRemoval();
  while (!FOwned.empty()) FOwned.pop_back();
  // Children that this does not own survive it; clearing their FOwner keeps their destructors from
  // calling into a freed owner.
  for (TComponent* child : FComponents) child->FOwner = nullptr;
  FComponents.clear();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) { FName = NewName; }

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* child : FComponents) {
    if (child->Name() == AName) return child;
  }
  return nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  // A self-link is refused, and AddFreeNotify ignores duplicates, so a repeated call adds nothing.
  if (AComponent == nullptr || AComponent == this) return;
  AddFreeNotify(AComponent);
  AComponent->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveFreeNotify(AComponent);
  AComponent->RemoveFreeNotify(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::Remove) RemoveFreeNotify(AComponent);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  AComponent->FOwner = this;
  FComponents.push_back(AComponent);
  Notification(AComponent, TOperation::Insert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Notification(AComponent, TOperation::Remove);
  Erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::AddFreeNotify(TComponent* AComponent) {
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
  }
}

void TComponent::RemoveFreeNotify(TComponent* AComponent) { Erase(FFreeNotifies, AComponent); }

void TComponent::NotifyObserversOfRemoval() {
  // Each observer forgets us in its Notification, so walk a copy.
  const std::vector<TComponent*> observers = std::exchange(FFreeNotifies, {});
  for (TComponent* observer : observers) {
    // Dropping the link first means the observer no longer points here even if its Notification
    // override skips the base version.
    observer->RemoveFreeNotify(this);
    observer->Notification(this, TOperation::Remove);
  }
}

}  // namespace tether
