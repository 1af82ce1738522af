#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tether/platform/object.h"

namespace tether {

// What a profile command asks its handler to do; the values are fixed.
enum class TTetheringCommandType : uint8_t {
  Command = 0,
  SendResponse = 1,
  CloseConnection = 2,
  CreateConnection = 3,
  SendStream = 4,
  ReadStream = 5,
  None = 6,
  SendString = 7,
  ReadString = 8,
};

// One command between two profiles, with its wire text
// "word$version$p1#p2#…", separators inside values escaped with a backslash.
// A plain value: CommandType and Data stay local and never travel.
struct TTetheringCommand {
  TTetheringCommandType CommandType = TTetheringCommandType::Command;
  std::string Command;
  std::vector<std::string> Parameters;
  TObject* Data = nullptr;  // not owned
  int32_t Version = 0;

  TTetheringCommand() = default;
  TTetheringCommand(std::string ACommand, int32_t AVersion);
  TTetheringCommand(std::string ACommand, int32_t AVersion, std::vector<std::string> AParameters,
                    TObject* AData = nullptr);
  TTetheringCommand(TTetheringCommandType ACommandType, std::string ACommand, int32_t AVersion,
                    std::vector<std::string> AParameters = {}, TObject* AData = nullptr);
  // Reads a received block; see Decode.
  explicit TTetheringCommand(const std::vector<uint8_t>& RawData);

  // Reads a received block into this record. A block without a version part
  // keeps the current Version; a version part that is not a number raises
  // EConvertError, invalid UTF-8 raises EEncodingError. Clears Data and keeps
  // CommandType.
  void Decode(const std::vector<uint8_t>& RawData);

  std::string ToString() const;
  std::vector<uint8_t> ToBytes() const;
};

}  // namespace tether
