#include "vof_profile/ensemble_inputs.h"

#include <algorithm>
#include <optional>

#include "common/input_file.h"
#include "common/table_reader.h"
#include "common/table_reader_end.h"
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

}  // namespace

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

}  // namespace vof::profile
