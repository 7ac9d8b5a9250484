/*
 * Answers a lone help or version argument by building the whole reply, then writing it in one
 * call.
 */
#include "common/standard_options.h"

#include <cstdio>
#include <string>

namespace vof {

bool answer_standard_option(int argc, const char* const* argv, const ProgramText& text) {
  // The program name counts too: `--help` alone gives 2, while `--help file` gives 3 and is left
  // to the caller.
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  std::string reply;
  if (option == "--help" || option == "-h") {
    reply = "usage: " + std::string(text.usage) + "\n\n" + std::string(text.description);
  } else if (option == "--version") {
    reply = std::string(text.name) + " (vof-tools) " + std::string(vof_tools_version) + "\n";
  } else {
    return false;
  }
  std::fwrite(reply.data(), 1, reply.size(), stdout);
  return true;
}

}  // namespace vof
