/*
 * Opens the inputs and turns the end of a reading into messages for the user. ensemble_messages
 * hands first each input's first-line count and then the text that stopped the reading to
 * reading_messages, each in a TableEnd of its own.
 */
#include "vof_profile/ensemble_end.h"

#include "common/table_reader_end.h"
#include "vof_profile/profile.h"

namespace vof::profile {

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

InputFile open_input(const std::string& path) {
  return path == "-" ? InputFile::standard_input(input_name(path)) : InputFile(path);
}

std::vector<std::string> ensemble_messages(std::span<const std::string> paths,
                                           const EnsembleEnd& end) {
  std::vector<std::string> lines;
  // Runs over the inputs that were read, which can be fewer than the paths.
  for (std::size_t i = 0; i < end.first_line_numbers.size(); ++i) {
    TableEnd first;
    first.rows = 1;  // only the first line is asked about here
    first.first_line_numbers = end.first_line_numbers[i];
    for (const std::string& line :
         reading_messages(input_name(paths[i]), first, ensemble_columns)) {
      lines.push_back(line);
    }
  }
  if (end.on_text) {
    TableEnd text;
    // Rows of the whole ensemble: text at the top of a later input does not throw once a row is
    // complete.
    text.rows = end.rows;
    text.on_text = true;
    text.line = end.line;
    text.excerpt = end.excerpt;
    // Throws for an ensemble that yields no row because it starts with text.
    for (const std::string& line :
         reading_messages(input_name(paths[end.input]), text, ensemble_columns)) {
      lines.push_back(line);
    }
    // With 4 paths and text in input 1, 4 - 1 - 1 = 2 were not read.
    const std::size_t unread = paths.size() - end.input - 1;
    if (unread > 0) {
      lines.push_back("the reading ended there: " + std::to_string(unread) +
                      (unread == 1 ? " input after it was" : " inputs after it were") +
                      " not read");
    }
  } else if (end.rows == 0) {
    lines.push_back("the ensemble holds no rows (a row is 5 numbers)");
  }
  return lines;
}

}  // namespace vof::profile
