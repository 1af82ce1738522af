#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tether {

// An ordered list of text lines, some of them name=value pairs: the name is
// everything before the first separator, the value everything after it.
// Indices out of range raise std::out_of_range.
// Not thread-safe: a list shared between threads is guarded by its users.
class TStringList {
 public:
  static constexpr char NameValueSeparator = '=';

  // Appends a line and returns its index.
  int Add(std::string line);
  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int index) const { return Strings(index); }
  const std::string& Strings(int index) const;
  void SetStrings(int index, std::string line);
  void Delete(int index);
  void Clear() { FLines.clear(); }

  // The first line equal to `line`, or -1.
  int IndexOf(std::string_view line) const;
  // The first line whose name matches `name`, ignoring the case of ASCII
  // letters, or -1. Lines without a separator have no name.
  int IndexOfName(std::string_view name) const;
  // The name and value of one line; both empty for a line without a separator.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;

  // The value of the first line named `name`, empty when there is none.
  std::string Values(std::string_view name) const;
  // Replaces the value of the first line named `name`, or appends a line
  // when there is none; an empty value deletes the line instead.
  void SetValue(std::string_view name, std::string_view value);

  // Every line followed by "\n".
  std::string Text() const;
  // Replaces the lines by those of `text`, which may end its lines with LF,
  // CR LF or CR; a line end at the very end does not start another line.
  void SetText(std::string_view text);

 private:
  void CheckIndex(int index) const;

  std::vector<std::string> FLines;
};

}  // namespace tether
