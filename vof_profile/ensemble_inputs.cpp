#include "vof_profile/ensemble_inputs.h"

#include <algorithm>
#include <optional>

#include "common/input_file.h"
#include "common/table_reader_end.h"
#include "common/table_reader_plain.h"
#include "vof_profile/profile.h"

namespace vof::profile {

namespace {

constexpr std::size_t row_values = ensemble_columns;

// Gathers the values of all the inputs into rows, a row running on from
// one input into the next.
class RowJoiner {
 public:
  explicit RowJoiner(const RowSink& sink) : sink_(sink) { partial_.reserve(row_values); }

  void add(std::span<const double> values) {
    std::size_t used = 0;
    if (!partial_.empty()) {
      used = std::min(row_values - partial_.size(), values.size());
      partial_.insert(partial_.end(), values.begin(), values.begin() + used);
      if (partial_.size() < row_values) return;
      sink_(partial_);
      ++rows_;
      partial_.clear();
    }
    const std::size_t whole = (values.size() - used) / row_values;
    if (whole > 0) {
      sink_(values.subspan(used, whole * row_values));
      rows_ += static_cast<std::int64_t>(whole);
      used += whole * row_values;
    }
    partial_.assign(values.begin() + used, values.end());
  }

  std::int64_t rows() const { return rows_; }

  // No row is part-read.
  bool at_row_start() const { return partial_.empty(); }

 private:
  const RowSink& sink_;
  std::vector<double> partial_;
  std::int64_t rows_ = 0;
};

InputFile open_input(const std::string& path) {
  return path == "-" ? InputFile::standard_input(input_name(path)) : InputFile(path);
}

}  // namespace

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

EnsembleEnd read_ensemble_inputs(std::span<const std::string> paths, int threads,
                                 const RowSink& sink) {
  RowJoiner rows(sink);
  EnsembleEnd end;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    InputFile file = open_input(paths[i]);
    const bool row_start = rows.at_row_start();
    // One value to a "row": the rows of the ensemble are joined here,
    // across the inputs.
    const TableEnd file_end = read_numeric_table(
        file, 1, threads, [&](std::span<const double> values) { rows.add(values); });
    end.first_line_numbers.push_back(row_start ? file_end.first_line_numbers : -1);
    if (file_end.on_text) {
      end.on_text = true;
      end.input = i;
      end.line = file_end.line;
      end.excerpt = file_end.excerpt;
      break;
    }
  }
  end.rows = rows.rows();
  return end;
}

EnsembleEnd read_ensemble_inputs_plain(std::span<const std::string> paths, const RowSink& sink) {
  std::string text;
  std::vector<std::int64_t> first_line;  // of each input in the joined text
  EnsembleEnd end;
  std::int64_t values_before = 0;  // in the inputs before this one, while all are numbers
  for (const std::string& path : paths) {
    InputFile file = open_input(path);
    const std::string part = file.read_to_end();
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
        end.first_line_numbers.resize(input + 1);
        return end;
      }
    }
    sink(row);
    ++end.rows;
  }
}

std::vector<std::string> ensemble_messages(std::span<const std::string> paths,
                                           const EnsembleEnd& end) {
  std::vector<std::string> lines;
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
    text.rows = end.rows;
    text.on_text = true;
    text.line = end.line;
    text.excerpt = end.excerpt;
    // Throws for an ensemble that yields no row because it starts with text.
    for (const std::string& line :
         reading_messages(input_name(paths[end.input]), text, ensemble_columns)) {
      lines.push_back(line);
    }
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
