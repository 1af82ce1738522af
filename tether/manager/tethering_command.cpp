/*
 * Builds tethering command records and converts them to and from their UTF-8 wire text. Decode
 * splits the text on ProfileCommandSeparator into word, version and parameter parts, and splits
 * the parameter part again on ProfileParamSeparator. ToString joins the same three parts back
 * together, and ToBytes encodes that text.
 */
#include "tether/manager/tethering_command.h"

#include <string>
#include <utility>

#include "tether/consts.h"
#include "tether/manager/manager_command.h"
#include "tether/platform/convert.h"
#include "tether/platform/utf8.h"

namespace tether {

TTetheringCommand::TTetheringCommand(std::string ACommand, int32_t AVersion)
    : Command(std::move(ACommand)), Version(AVersion) {}

TTetheringCommand::TTetheringCommand(std::string ACommand, int32_t AVersion,
                                     std::vector<std::string> AParameters, TObject* AData)
    : Command(std::move(ACommand)), Parameters(std::move(AParameters)), Data(AData), Version(AVersion) {}

TTetheringCommand::TTetheringCommand(TTetheringCommandType ACommandType, std::string ACommand,
                                     int32_t AVersion, std::vector<std::string> AParameters,
                                     TObject* AData)
    : CommandType(ACommandType),
      Command(std::move(ACommand)),
      Parameters(std::move(AParameters)),
      Data(AData),
      Version(AVersion) {}

TTetheringCommand::TTetheringCommand(const std::vector<uint8_t>& RawData) { Decode(RawData); }

void TTetheringCommand::Decode(const std::vector<uint8_t>& RawData) {
  std::vector<std::string> parts =
      TTetheringManagerCommand::Split(BytesToUtf8(RawData), ProfileCommandSeparator);
  // An empty block gives an empty Command. The first part is moved out, so parts[0] is empty after
  // this line.
  Command = parts.empty() ? std::string() : std::move(parts[0]);
  // StrToInt throws on a non-numeric part. At that point Command has already been replaced, while
  // Parameters and Data still hold their old values.
  if (parts.size() >= 2) Version = StrToInt(parts[1]);
  // Any other count than word, version and parameters means no parameters,
  // also when the extra parts came from a stray "$".
  if (parts.size() == 3) {
    Parameters = TTetheringManagerCommand::Split(parts[2], ProfileParamSeparator);
  } else {
    Parameters.clear();
  }
  Data = nullptr;
}

std::string TTetheringCommand::ToString() const {
  // The result always has three parts, so a command with no parameters still ends with a separator
  // followed by an empty parameter part.
  return TTetheringManagerCommand::Join(
      ProfileCommandSeparator,
      {Command, std::to_string(Version), TTetheringManagerCommand::Join(ProfileParamSeparator, Parameters)});
}

std::vector<uint8_t> TTetheringCommand::ToBytes() const { return Utf8ToBytes(ToString()); }

}  // namespace tether
