#pragma once

#include <functional>

namespace tether {

// Common root of the library's polymorphic objects, so that events can name
// their sender without knowing its concrete type.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

// A plain notification: who raised it, nothing else.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace tether
