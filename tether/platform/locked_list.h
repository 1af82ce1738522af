#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace tether {

// A list of values that carries its own recursive lock. Each operation takes
// the lock for itself; a caller that reads several entries, scans or changes
// the list as one step holds it around the whole step:
//
//   std::scoped_lock lock(list);
//   for (std::size_t i = 0; i < list.Count(); ++i) ... list[i] ...
//
// References returned by operator[] stay valid only while the lock is held and
// the list is not changed.
template <typename T>
class TLockedList {
 public:
  TLockedList() = default;
  TLockedList(const TLockedList& other) : FItems(other.ToVector()) {}
  TLockedList& operator=(const TLockedList& other) {
    if (this != &other) {
      std::vector<T> copy = other.ToVector();
      std::scoped_lock lock(FMutex);
      FItems = std::move(copy);
    }
    return *this;
  }

  // BasicLockable, so that std::scoped_lock can hold the list's lock.
  void lock() const { FMutex.lock(); }
  void unlock() const { FMutex.unlock(); }

  std::size_t Count() const {
    std::scoped_lock lock(FMutex);
    return FItems.size();
  }
  bool IsEmpty() const { return Count() == 0; }

  T& operator[](std::size_t index) { return FItems.at(index); }
  const T& operator[](std::size_t index) const { return FItems.at(index); }

  void Add(T item) {
    std::scoped_lock lock(FMutex);
    FItems.push_back(std::move(item));
  }
  void Insert(std::size_t index, T item) {
    std::scoped_lock lock(FMutex);
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(std::min(index, FItems.size())),
                  std::move(item));
  }
  void Delete(std::size_t index) {
    std::scoped_lock lock(FMutex);
    if (index < FItems.size()) FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void Clear() {
    std::scoped_lock lock(FMutex);
    FItems.clear();
  }
  // A snapshot of the entries, taken under the lock.
  std::vector<T> ToVector() const {
    std::scoped_lock lock(FMutex);
    return FItems;
  }

 private:
  mutable std::recursive_mutex FMutex;  // guards FItems
  std::vector<T> FItems;
};

}  // namespace tether
