/*
 * Opens the key command and the line command, lets the given pairing function read both, and turns
 * a faulty or uneven result into a ToolError. The table's size is only a hint for the pairing and
 * falls back to 0 when it cannot be had. Both pipes are closed before the check, so a failed
 * command is reported ahead of a fault in its lines.
 */
#include "keyorder/line_pairing.h"

#include <sys/stat.h>

#include "common/tool_error.h"
#include "keyorder/awk_pipes.h"

namespace vof::keyorder {

std::string output_of(std::string_view command_name) {
  return "the output of " + std::string(command_name);
}

KeyedLines read_paired_lines(const PairLines& pair, const KeyToken& token, int threads) {
  struct stat table {};
  const std::size_t size_hint = ::stat(table_path, &table) == 0 && S_ISREG(table.st_mode)
                                    ? static_cast<std::size_t>(table.st_size)
                                    : 0;
  CommandPipe keys(key_command(token), std::string(key_command_name));
  CommandPipe lines(line_command(token), std::string(line_command_name));
  KeyedLines result = pair(keys.stream(), lines.stream(), size_hint, threads);
  keys.close();
  lines.close();
  check_keyed_lines(result, token, table_path);
  return result;
}

void check_keyed_lines(const KeyedLines& lines, const KeyToken& token, const std::string& path) {
  if (lines.fault) {
    const LineFault& f = *lines.fault;
    const std::string where =
        path + " line " +
        std::to_string(static_cast<std::uint64_t>(token.header_line) + 1 + f.data_line);
    if (f.kind == LineFault::Kind::missing_field) {
      throw ToolError(where + " has no field " + token.digits + ": '" + f.text + "'");
    }
    throw ToolError(where + ": field " + token.digits + " does not begin with a number: '" +
                    f.text + "'");
  }
  // Lines are paired by position alone, so with uneven counts a key may belong to another line.
  if (lines.key_lines != lines.data_lines) {
    throw ToolError(std::string(key_command_name) + " printed " + std::to_string(lines.key_lines) +
                    " lines for " + std::to_string(lines.data_lines) + " data lines of " + path +
                    " (did the file change during the run?)");
  }
}

}  // namespace vof::keyorder
