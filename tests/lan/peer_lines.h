#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/lan/child_process.h"
#include "tests/lan/lan.h"

namespace tether::testing {

// The fields of one output line of tether-peer, unescaped; the keyword first.
std::vector<std::string> Fields(const std::string& ALine);

// A line whose keyword is AKeyword and whose fields, after the keyword, start
// with AFirst (those given).
std::function<bool(const std::string&)> LineOf(std::string AKeyword, std::vector<std::string> AFirst = {});
// A manager-record line (new-manager, manager, paired-from-local, …) whose text is AText.
std::function<bool(const std::string&)> ManagerLineWithText(std::string AKeyword, std::string AText);

// Where a connection string "host$port" points, checked against an
// expected address (IPv4 or IPv6, compared as addresses, not as texts).
::testing::AssertionResult ConnectsTo(const std::string& AConnection, const std::string& AAddress, int APort);

// tether-peer started with AArgs inside host AHost of the LAN.
std::unique_ptr<TChildProcess> StartPeer(const TLan& ALan, int AHost, std::vector<std::string> AArgs);

// A folder of its own for a test's files, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string Path(const std::string& AName) const { return FPath + "/" + AName; }
  // Writes AContent to a new file of that name and returns its path.
  std::string Write(const std::string& AName, const std::string& AContent) const;

 private:
  std::string FPath;
};

}  // namespace tether::testing
