/*
 * Tests the logging reached through TTetheringAdapter's static members: one enable flag per log
 * item, a single receiver, and delivery of each line to the receiver on the main thread. A line
 * written on a worker thread is queued until CheckSynchronize runs on the main thread. A line
 * written with no receiver is dropped without being queued, and a queued line is discarded if the
 * receiver is cleared before the queue is served. TearDown clears the receiver and every item, so
 * no setting carries into the next test.
 */
#include "tether/manager/tethering_log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tether/manager/tethering_adapter.h"
#include "tether/platform/main_thread.h"

namespace tether {
namespace {

// Lists every item, so the tests can check each flag against the others and TearDown can clear
// them all.
constexpr TTetheringLogItem kAllItems[] = {
    TTetheringLogItem::Manager, TTetheringLogItem::Adapter,    TTetheringLogItem::Protocol,
    TTetheringLogItem::Comm,    TTetheringLogItem::CommThread, TTetheringLogItem::Profile,
};

class TetheringLog : public ::testing::Test {
 protected:
  void TearDown() override {
    TTetheringAdapter::RegisterLog(nullptr);
    for (TTetheringLogItem item : kAllItems) TTetheringAdapter::RemoveLogItem(item);
  }
  void Receive() {
    // The receiver checks that every line reaches it on the main thread.
    TTetheringAdapter::RegisterLog([this](const std::string& line) {
      EXPECT_TRUE(IsMainThread());
      Received.push_back(line);
    });
  }
  std::vector<std::string> Received;
};

TEST_F(TetheringLog, EachItemSwitchesOnlyItself) {
  for (TTetheringLogItem item : kAllItems) EXPECT_FALSE(TTetheringAdapter::IsLoggingItem(item));
  for (TTetheringLogItem on : kAllItems) {
    TTetheringAdapter::AddLogItem(on);
    for (TTetheringLogItem item : kAllItems) {
      EXPECT_EQ(TTetheringAdapter::IsLoggingItem(item), item == on) << static_cast<int>(item);
    }
    TTetheringAdapter::RemoveLogItem(on);
  }
}

TEST_F(TetheringLog, LinesWithoutAReceiverAreDropped) {
  TTetheringAdapter::AddLogItem(TTetheringLogItem::Comm);
  std::thread([] { TTetheringAdapter::Log("from a worker"); }).join();
  TTetheringAdapter::Log("from main");
  EXPECT_EQ(TTetheringLog::PendingCount(), 0u);
  Receive();
  CheckSynchronize(0);
  EXPECT_TRUE(Received.empty());
}

TEST_F(TetheringLog, ALineIsDeliveredAsWritten) {
  // No item is enabled here, so Log itself does not filter by item. A line written on the main
  // thread reaches the receiver without CheckSynchronize.
  Receive();
  TTetheringAdapter::Log("TTetheringManagerInfoHelper.MergeArrayString(\"A|B\", \"C\") = \"EMPTYTOKEN\"");
  EXPECT_EQ(Received, std::vector<std::string>{
                          "TTetheringManagerInfoHelper.MergeArrayString(\"A|B\", \"C\") = \"EMPTYTOKEN\""});
}

TEST_F(TetheringLog, LinesFromWorkersAndMainArriveOnceEachInQueueOrder) {
  Receive();
  constexpr int kLines = 300;
  // Writers take this lock around Log, so the order they record is the order
  // in which lines entered the log queue.
  std::mutex order_mutex;
  std::vector<std::string> queue_order;
  auto write = [&](const std::string& line) {
    std::lock_guard lock(order_mutex);
    queue_order.push_back(line);
    TTetheringAdapter::Log(line);
  };
  std::vector<std::thread> workers;
  for (const char* name : {"A", "B"}) {
    workers.emplace_back([&, name] {
      for (int i = 0; i < kLines; ++i) write(std::string(name) + std::to_string(i));
    });
  }
  for (int i = 0; i < kLines; ++i) {
    write("M" + std::to_string(i));
    CheckSynchronize(0);
  }
  for (auto& worker : workers) worker.join();
  // The main thread serves the queue after each of its own lines. After the workers finish, it
  // waits up to 1000 times 10 ms for the remaining lines.
  for (int i = 0; i < 1000 && Received.size() < queue_order.size(); ++i) CheckSynchronize(10);

  EXPECT_EQ(Received, queue_order);
  // A false result shows that nothing is left in the queue and no line was delivered twice.
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST_F(TetheringLog, ALineQueuedBeforeTheReceiverWentIsDropped) {
  Receive();
  std::thread([] { TTetheringAdapter::Log("late"); }).join();
  // The worker's line is queued while the receiver is set, then the receiver is cleared before the
  // queue is served, so the line is discarded and nothing stays pending.
  TTetheringAdapter::RegisterLog(nullptr);
  CheckSynchronize(0);
  EXPECT_TRUE(Received.empty());
  EXPECT_EQ(TTetheringLog::PendingCount(), 0u);
}

}  // namespace
}  // namespace tether
