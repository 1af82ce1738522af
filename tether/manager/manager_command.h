#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tether {

// One manager command and its wire text: "|"-separated fields ended by "~".
// The escaping join and split here also serve every other nested text of the
// library. A plain value; its operations touch nothing else.
struct TTetheringManagerCommand {
  bool ValidCommand = false;
  std::string CommandText;
  int32_t Command = 0;  // declared by the format; nothing sets or reads it
  std::string ConnectionString;
  int32_t Version = 0;
  std::vector<std::string> Params;

  // Fills the four given fields; ValidCommand and Command keep their defaults.
  static TTetheringManagerCommand Create(std::string ACommandText, std::string AConnectionString,
                                         int32_t AVersion, std::vector<std::string> AParams);

  // The wire text, "~" included.
  std::string ToString() const;
  // Parses a wire text without its final "~". Never throws: a text with fewer
  // than three fields or a non-numeric version leaves ValidCommand false.
  void DecodeCommand(std::string_view AText) noexcept;
  int GetNumParams() const;

  // Escapes `ASep` inside every value and joins the values with it.
  static std::string Join(char ASep, const std::vector<std::string>& AValues);
  // The inverse of Join, with the format's quirks: a separator at the very
  // start or right after a backslash never splits, and no empty last part.
  static std::vector<std::string> Split(std::string_view AText, char ASep);
  // For each separator in order, every c becomes backslash + c.
  static std::string EscapeSeparator(std::string_view AText, std::string_view ASeps);
  // For each separator in order, every backslash + c becomes c.
  static std::string UnEscapeSeparator(std::string_view AText, std::string_view ASeps);
};

}  // namespace tether
