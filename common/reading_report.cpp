/*
 * Passes the lines that reading_messages composes to print_message, in order.
 */
#include "common/reading_report.h"

#include "common/messages.h"

namespace vof {

void report_reading_end(std::string_view program, const std::string& path, const TableEnd& end,
                        int columns) {
  // If this call throws, no line has been printed yet.
  for (const std::string& line : reading_messages(path, end, columns)) {
    print_message(program, line);
  }
}

}  // namespace vof
