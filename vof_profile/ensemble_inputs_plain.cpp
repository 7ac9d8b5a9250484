/*
 * Joins the texts of all inputs in memory, then passes their values to the sink one row per call.
 * While joining, it counts the values and notes the line where each input starts; on text, those
 * starts turn a line of the joined text back into an input and its own line.
 */
#include "vof_profile/ensemble_inputs_plain.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/table_reader_plain.h"
#include "vof_profile/profile.h"

namespace vof::profile {

namespace {

constexpr std::size_t row_values = ensemble_columns;

}  // namespace

EnsembleEnd read_ensemble_inputs_plain(std::span<const std::string> paths, const RowSink& sink) {
  std::string text;
  std::vector<std::int64_t> first_line;  // of each input in the joined text
  EnsembleEnd end;
  std::int64_t values_before = 0;  // in the inputs before this one, while all are numbers
  for (const std::string& path : paths) {
    InputFile file = open_input(path);
    const std::string part = file.read_to_end();
    // After 7 values, 7 % 5 = 2 belong to an unfinished row, so this input gets -1.
    end.first_line_numbers.push_back(values_before % static_cast<std::int64_t>(row_values) == 0
                                         ? numbers_on_first_line_plain(part)
                                         : -1);
    PlainValueReader counting(part);
    for (double value = 0.0; counting.next(value) == PlainValueReader::Read::value;) {
      ++values_before;
    }
    first_line.push_back(1 + std::count(text.begin(), text.end(), '\n'));
    text += part;
    text += '\n';
  }
  const char* const begin = text.data();
  const char* const stop = begin + text.size();
  PlainValueReader reader(text);
  double row[row_values];
  for (;;) {
    for (double& value : row) {
      const PlainValueReader::Read r = reader.next(value);
      // A row begun but not completed is dropped and not counted.
      if (r == PlainValueReader::Read::end) return end;
      if (r == PlainValueReader::Read::text) {
        const char* const at = begin + reader.at();
        const std::int64_t line = 1 + std::count(begin, at, '\n');
        const auto input = static_cast<std::size_t>(
            std::upper_bound(first_line.begin(), first_line.end(), line) - first_line.begin() - 1);
        end.on_text = true;
        end.input = input;
        end.line = line - first_line[input] + 1;
        end.excerpt = ended_on_text(end.rows, end.line, at, stop).excerpt;
        // Every input was read above, so the counts of those after the text are removed.
        end.first_line_numbers.resize(input + 1);
        return end;
      }
    }
    sink(row);
    ++end.rows;
  }
}

}  // namespace vof::profile
