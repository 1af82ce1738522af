/*
 * Keeps the lines in a vector and splits each name=value pair at its first separator, found by
 * SeparatorOffset. Accessors that take an index go through CheckIndex before touching the vector.
 * Names, ValueFromIndex and Values are built on Strings and IndexOfName, and SetValue picks
 * Delete, SetStrings or Add from what IndexOfName returns. Text and SetText convert between the
 * list and one string.
 */
#include "tether/platform/string_list.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tether/platform/same_text.h"

namespace tether {

namespace {

std::size_t SeparatorOffset(std::string_view line) {
  return line.find(TStringList::NameValueSeparator);
}

}  // namespace

int TStringList::Add(std::string line) {
  FLines.push_back(std::move(line));
  return Count() - 1;
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return FLines[static_cast<std::size_t>(index)];
}

void TStringList::SetStrings(int index, std::string line) {
  CheckIndex(index);
  FLines[static_cast<std::size_t>(index)] = std::move(line);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  FLines.erase(FLines.begin() + index);
}

int TStringList::IndexOf(std::string_view line) const {
  // An exact, case-sensitive comparison, unlike IndexOfName.
  const auto found = std::find(FLines.begin(), FLines.end(), line);
  return found == FLines.end() ? -1 : static_cast<int>(found - FLines.begin());
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string_view line = FLines[static_cast<std::size_t>(i)];
    const std::size_t separator = SeparatorOffset(line);
    if (separator != std::string_view::npos && SameText(line.substr(0, separator), name)) {
      return i;
    }
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& line = Strings(index);
  const std::size_t separator = SeparatorOffset(line);
  // A separator at offset 0 gives an empty name, the same result as a line without a separator.
  return separator == std::string::npos ? std::string() : line.substr(0, separator);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& line = Strings(index);
  const std::size_t separator = SeparatorOffset(line);
  // Only the first separator splits the line: "a=b=c" has the value "b=c".
  return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

std::string TStringList::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  // Replacing keeps the line's position; a new pair goes to the end.
  std::string line = std::string(name) + NameValueSeparator + std::string(value);
  if (index >= 0) {
    SetStrings(index, std::move(line));
  } else {
    Add(std::move(line));
  }
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& line : FLines) {
    text += line;
    text += '\n';
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  FLines.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    // With no line end left, the rest of the text becomes the last line.
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    FLines.emplace_back(text.substr(start, end - start));
    // CR LF counts as one line end, and the bounds check keeps a CR at the very end from reading
    // past the text. For "a\r\nb" the first line ends at 1, crlf holds, start becomes 3 and "b"
    // follows.
    const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
}

}  // namespace tether
