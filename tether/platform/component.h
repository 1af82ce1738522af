#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tether/platform/object.h"

namespace tether {

enum class TOperation { Insert, Remove };

// A component has an owner, a name, and can ask to be told when another
// component goes away (FreeNotification), so that no reference to a freed
// component is kept. An owner frees the components handed to it with Own;
// every component that names an owner is listed in it and the owner is told
// when one is inserted or removed. Not thread-safe: used from the main thread.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& NewName);

  std::size_t ComponentCount() const { return FComponents.size(); }
  TComponent* Components(std::size_t Index) const { return FComponents.at(Index); }
  TComponent* FindComponent(const std::string& AName) const;

  // Takes ownership of a component (normally one that names this as owner);
  // it is freed with this component, last taken first freed.
  template <typename T>
  T* Own(std::unique_ptr<T> AComponent) {
    T* raw = AComponent.get();
    FOwned.push_back(std::move(AComponent));
    return raw;
  }

  // AComponent's Notification is called with Remove when this one is freed,
  // and this one's when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  bool Destroying() const { return FDestroying; }

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void AddFreeNotify(TComponent* AComponent);
  void RemoveFreeNotify(TComponent* AComponent);
  void NotifyObserversOfRemoval();

  TComponent* FOwner;                             // not owned
  std::string FName;
  std::vector<TComponent*> FComponents;           // those naming this as owner; not owned
  std::vector<std::unique_ptr<TComponent>> FOwned;
  std::vector<TComponent*> FFreeNotifies;         // observers in both directions; not owned
  bool FDestroying = false;
};

}  // namespace tether
