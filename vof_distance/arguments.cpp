/*
 * Turns the command line into an Arguments in one left-to-right pass, throwing UsageError at the
 * first thing it cannot take. Each argument is either set aside as an operand or tried against the
 * option names in turn. Only after the pass is the operand count checked and the number read, so
 * options may stand on either side of it.
 */
#include "vof_distance/arguments.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "common/messages.h"
#include "common/number_argument.h"
#include "common/tool_error.h"

namespace vof::distance {

namespace {

// Being noreturn lets target_of end without a return after its last refusal.
[[noreturn]] void refuse(const std::string& message) {
  throw UsageError(message, std::string(usage_text));
}

// Whether `text` reads whole as a number (a negative MAX_DISTANCE is not an option).
bool is_number(const char* text) {
  char* end = nullptr;
  std::strtod(text, &end);
  // The first test rejects empty text, the second trailing characters: "-1e3" passes, "-1x" does
  // not.
  return end != text && *end == '\0';
}

Target target_of(std::string_view mode) {
  if (mode == "cells") return Target::cells;
  if (mode == "surface") return Target::surface;
  refuse("--to takes cells or surface, not " + in_quotes(mode));
}

}  // namespace

Arguments parse_arguments(int argc, const char* const* argv) {
  Arguments a;
  std::vector<const char*> operands;
  bool seen_to = false, seen_input = false, seen_output = false, options_end = false;
  // The value of an option given as `--name VALUE` or `--name=VALUE`.
  const auto value_of = [&](int& i, std::string_view arg, std::string_view name,
                            bool& seen) -> std::optional<std::string> {
    // The '=' test keeps a longer word such as "--tox" from matching "--to".
    if (arg != name &&
        !(arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')) {
      return std::nullopt;
    }
    if (seen) refuse(std::string(name) + " is given twice");
    seen = true;
    // "--input=" yields an empty string, not nullopt, so the caller still sees a match and can
    // refuse it.
    if (arg.size() > name.size()) return std::string(arg.substr(name.size() + 1));
    if (i + 1 >= argc) refuse(std::string(name) + " needs a value");
    // Advances the caller's loop index, so the value is not read again as an operand, even when it
    // starts with '-'.
    return std::string(argv[++i]);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The number test must precede the option branches, or "-0.5" would be refused as an unknown
    // option.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-" || is_number(argv[i])) {
      operands.push_back(argv[i]);
    } else if (arg == "--") {
      options_end = true;
    } else if (auto mode = value_of(i, arg, "--to", seen_to)) {
      a.target = target_of(*mode);
    } else if (auto input = value_of(i, arg, "--input", seen_input)) {
      if (input->empty()) refuse("--input needs a file name");
      a.input = *input;
    } else if (auto output = value_of(i, arg, "--output", seen_output)) {
      if (output->empty()) refuse("--output needs a file name");
      a.output = *output;
    } else {
      refuse("unknown option " + in_quotes(arg));
    }
  }
  if (operands.empty()) refuse("MAX_DISTANCE is missing");
  if (operands.size() > 1) refuse("one MAX_DISTANCE expected, got " + in_quotes(operands[1]));
  a.max_distance = number_argument("MAX_DISTANCE", operands[0], usage_text);
  return a;
}

}  // namespace vof::distance
