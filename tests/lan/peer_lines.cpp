/*
 * Helpers that LAN tests use to read tether-peer output and to set up runs. Fields splits a line
 * into words, and LineOf and ManagerLineWithText build line predicates on top of it. ConnectsTo
 * checks a "host$port" connection by comparing address bytes rather than text. StartPeer launches
 * the peer binary inside a LAN host. TTempDir owns a fresh temporary folder and deletes it, with
 * its contents, when destroyed.
 */
#include "tests/lan/peer_lines.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/tether_peer/peer_output.h"

namespace tether::testing {

// Splitting is on each single space, so two spaces in a row give an empty field, and an empty line
// gives one empty field.
std::vector<std::string> Fields(const std::string& ALine) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = ALine.find(' ', start);
    const std::string raw = ALine.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The keyword is kept raw. A field that fails to unescape becomes a visible marker instead of
    // being dropped, so the positions of later fields stay the same.
    fields.push_back(fields.empty() ? raw : peer::UnescapeField(raw).value_or("<bad field " + raw + ">"));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::function<bool(const std::string&)> LineOf(std::string AKeyword, std::vector<std::string> AFirst) {
  return [keyword = std::move(AKeyword), first = std::move(AFirst)](const std::string& ALine) {
    const std::vector<std::string> fields = Fields(ALine);
    // A line with fewer fields than the keyword plus AFirst cannot match. With AFirst empty, only
    // the keyword is compared.
    if (fields.size() < first.size() + 1 || fields[0] != keyword) return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (fields[i + 1] != first[i]) return false;
    }
    return true;
  };
}

std::function<bool(const std::string&)> ManagerLineWithText(std::string AKeyword, std::string AText) {
  return [keyword = std::move(AKeyword), text = std::move(AText)](const std::string& ALine) {
    const std::vector<std::string> fields = Fields(ALine);
    // Only lines of exactly seven fields match, and the text is read from index 3.
    return fields.size() == 7 && fields[0] == keyword && fields[3] == text;
  };
}

::testing::AssertionResult ConnectsTo(const std::string& AConnection, const std::string& AAddress, int APort) {
  const std::size_t dollar = AConnection.rfind('$');
  if (dollar == std::string::npos) return ::testing::AssertionFailure() << AConnection << " has no port";
  const std::string host = AConnection.substr(0, dollar);
  const std::string port = AConnection.substr(dollar + 1);
  // The family comes from the expected address alone: a colon means IPv6. The host is parsed with
  // that same family, so an IPv4 host checked against an IPv6 expectation fails to parse and the
  // check fails.
  const int family = AAddress.find(':') != std::string::npos ? AF_INET6 : AF_INET;
  // Both buffers are zeroed and sized for IPv6, so comparing the whole arrays also works for
  // 4-byte IPv4 addresses, whose unused tail stays zero.
  std::array<unsigned char, sizeof(in6_addr)> expected{};
  std::array<unsigned char, sizeof(in6_addr)> actual{};
  if (inet_pton(family, AAddress.c_str(), expected.data()) != 1) {
    return ::testing::AssertionFailure() << "bad expected address " << AAddress;
  }
  // The port is compared as text, so "05000" does not match 5000.
  if (inet_pton(family, host.c_str(), actual.data()) != 1 || actual != expected || port != std::to_string(APort)) {
    return ::testing::AssertionFailure() << AConnection << " is not " << AAddress << "$" << APort;
  }
  return ::testing::AssertionSuccess();
}

std::unique_ptr<TChildProcess> StartPeer(const TLan& ALan, int AHost, std::vector<std::string> AArgs) {
  AArgs.insert(AArgs.begin(), TETHER_PEER_PATH);
  return std::make_unique<TChildProcess>(ALan.InHost(AHost, std::move(AArgs)), ChildEnvironment());
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tether-lan-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX inside pattern's own buffer, so pattern then holds the created
  // folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // Removal errors go into the ignored code, so the destructor never throws.
  std::filesystem::remove_all(FPath, ignored);
}

std::string TTempDir::Write(const std::string& AName, const std::string& AContent) const {
  const std::string path = Path(AName);
  std::ofstream(path) << AContent;
  return path;
}

}  // namespace tether::testing
