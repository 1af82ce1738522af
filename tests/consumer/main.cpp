/*
 * Builds a profile-discovery command with no arguments, checks its exact text form, and exits 1 on
 * a mismatch or prints the text otherwise.
 */
#include <tether/tether.h>

#include <iostream>

int main() {
  const auto command = tether::TTetheringManagerCommand::Create("TetheringDiscoverProfiles", "192.168.1.20$2020", 1, {});
  const std::string text = command.ToString();
  if (text != "TetheringDiscoverProfiles|192.168.1.20$2020|1~") {
    std::cerr << "unexpected command text: " << text << "\n";
    return 1;
  }
  std::cout << text << "\n";
  return 0;
}
