// The reference bandprofile: the literal single-threaded algorithm, reading
// with fscanf, keeping per-bin member stores, making the two passes and
// writing with fprintf. Its bytes and statuses are what the fast program must
// reproduce; it is also the baseline of the benchmark. Sums and products
// go through add_left and multiply_left, so which of two NaN operands wins
// is fixed in the source rather than left to the compiler.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bandprofile/bandprofile_run.h"
#include "bandprofile/ordered_arithmetic.h"
#include "common/argument_count.h"
#include "common/run_main.h"
#include "common/stage_timer.h"
#include "common/table_reader.h"
#include "common/tool_error.h"
#include "common/white_space.h"

namespace vof::bandprofile {
namespace {

struct Columns {
  std::vector<double> u, v, w, weight, distance;
};

// Closes a stream on every path out of the run.
struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// Where a failed read began: past any white space at `offset`. Returns false
// when only white space is left (the end of the file, not text).
bool text_end_at(FILE* file, long long offset, std::int64_t rows, TableEnd& end) {
  std::rewind(file);
  std::int64_t line = 1;
  long long at = 0;
  int c = 0;
  while (at < offset && (c = std::fgetc(file)) != EOF) {
    if (c == '\n') ++line;
    ++at;
  }
  while ((c = std::fgetc(file)) != EOF && is_white_space(static_cast<char>(c))) {
    if (c == '\n') ++line;
  }
  if (c == EOF) return false;
  end.rows = rows;
  end.on_text = true;
  end.line = line;
  end.excerpt.clear();
  while (c != EOF && !is_white_space(static_cast<char>(c)) && end.excerpt.size() < 40) {
    end.excerpt.push_back(static_cast<char>(c));
    c = std::fgetc(file);
  }
  return true;
}

// The file's first line, read again from its start.
std::string first_line(FILE* file) {
  std::rewind(file);
  std::string line;
  for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
    line.push_back(static_cast<char>(c));
  }
  return line;
}

// Five "%lf " reads per row; the first read that fails ends the reading and
// drops the row it belongs to.
TableEnd read_columns(FILE* file, Columns& columns) {
  long long offset = 0;  // bytes taken by the successful reads
  std::int64_t rows = 0;
  for (;;) {
    double values[ensemble_columns];
    bool complete = true;
    for (int c = 0; c < ensemble_columns && complete; ++c) {
      int consumed = 0;
      complete = std::fscanf(file, "%lf %n", &values[c], &consumed) == 1;
      offset += consumed;
    }
    if (!complete) break;
    columns.u.push_back(values[0]);
    columns.v.push_back(values[1]);
    columns.w.push_back(values[2]);
    columns.weight.push_back(values[3]);
    columns.distance.push_back(values[4]);
    ++rows;
  }
  if (std::ferror(file)) throw ToolError(describe_errno("cannot read", ensemble_path, errno));
  TableEnd end;
  end.rows = rows;
  text_end_at(file, offset, rows, end);
  return end;
}

int run_plain(int argc, char** argv) {
  StageTimer timer;
  if (argc != 3) {
    return report_argument_count(argument_count_message, usage_text);
  }
  const double half_width = std::atof(argv[1]);
  const double distance_scale = std::atof(argv[2]);

  FILE* ensemble = std::fopen(ensemble_path, "r");
  if (ensemble == nullptr) throw ToolError(describe_errno("cannot open", ensemble_path, errno));
  FileCloser ensemble_closer{ensemble};

  Columns columns;
  TableEnd end = read_columns(ensemble, columns);
  end.first_line_numbers = numbers_on_first_line(first_line(ensemble));
  const std::vector<std::string> messages = reading_messages(ensemble_path, end, ensemble_columns);
  std::fflush(stdout);
  for (const std::string& line : messages)
    std::fprintf(stderr, "bandprofile.out: %s\n", line.c_str());
  const std::int64_t row_count = end.rows;

  const int bins = 5 + 1 + 7;
  const double fractions[bins] = {-0.74, -0.45, -0.25, -0.11, -0.04, 0.0, 0.04,
                                  0.11,  0.22,  0.35,  0.5,   0.7,   0.95};
  double bin_centre[bins];
  for (int b = 0; b < bins; ++b) bin_centre[b] = b == 5 ? 0.0 : fractions[b] * distance_scale;
  const double h = 1.1 * half_width;

  long long bin_count[bins] = {};
  double sum_weight[bins] = {}, sum_u[bins] = {}, sum_v[bins] = {}, sum_w[bins] = {};
  std::vector<double> member_u[bins], member_v[bins], member_w[bins], member_weight[bins];
  long long binned_total = 0;

  for (std::int64_t r = 0; r < row_count; ++r) {
    const double d = columns.distance[r];
    int bin = -1;
    if (d < 0) {
      for (int b = 0; b < 5 && bin < 0; ++b) {
        if (d >= bin_centre[b] - h && bin_centre[b] + h > d) bin = b;
      }
    } else if (d == 0) {
      bin = 5;
    } else {
      for (int b = 6; b < bins && bin < 0; ++b) {
        if (d >= bin_centre[b] - h && bin_centre[b] + h > d) bin = b;
      }
    }
    if (bin < 0) continue;
    const double u = columns.u[r], v = columns.v[r], w = columns.w[r];
    const double weight = columns.weight[r];
    member_u[bin].push_back(u);
    member_v[bin].push_back(v);
    member_w[bin].push_back(w);
    member_weight[bin].push_back(weight);
    sum_weight[bin] = add_left(sum_weight[bin], weight);
    sum_u[bin] = add_left(sum_u[bin], multiply_left(u, weight));
    sum_v[bin] = add_left(sum_v[bin], multiply_left(v, weight));
    sum_w[bin] = add_left(sum_w[bin], multiply_left(w, weight));
    ++bin_count[bin];
    ++binned_total;
  }
  // Reading and placing make one stage, as the fast program places the rows
  // while it reads them.
  timer.finish("read");

  // The same passes and formulas as when each bin's line is printed right
  // after its passes; the lines wait in the arrays so the stages can be timed.
  double mean_u[bins], mean_v[bins], mean_w[bins], rms_u[bins], rms_v[bins], rms_w[bins];
  for (int b = 0; b < bins; ++b) {
    const double W = sum_weight[b];
    mean_u[b] = sum_u[b] / W;
    mean_v[b] = sum_v[b] / W;
    mean_w[b] = sum_w[b] / W;
    double dev_u = 0, dev_v = 0, dev_w = 0;
    for (long long k = 0; k < bin_count[b]; ++k) {
      const double du = member_u[b][k] - mean_u[b];
      const double dv = member_v[b][k] - mean_v[b];
      const double dw = member_w[b][k] - mean_w[b];
      dev_u = add_left(dev_u, multiply_left(du * du, member_weight[b][k]));
      dev_v = add_left(dev_v, multiply_left(dv * dv, member_weight[b][k]));
      dev_w = add_left(dev_w, multiply_left(dw * dw, member_weight[b][k]));
    }
    rms_u[b] = std::pow(dev_u / W, 0.5);
    rms_v[b] = std::pow(dev_v / W, 0.5);
    rms_w[b] = std::pow(dev_w / W, 0.5);
  }
  timer.finish("statistics");

  FILE* output = std::fopen(statistics_path, "w");
  if (output == nullptr) throw ToolError(describe_errno("cannot create", statistics_path, errno));
  FileCloser output_closer{output};
  bool written = true;
  for (int b = 0; b < bins; ++b) {
    written = std::fprintf(output, "%0.3f %lld %g %g %g %g %g %g\n", bin_centre[b], bin_count[b],
                           mean_u[b], mean_v[b], mean_w[b], rms_u[b], rms_v[b], rms_w[b]) >= 0 &&
              written;
  }
  written = std::fflush(output) == 0 && written;
  const int write_errno = errno;
  output_closer.file = nullptr;
  written = std::fclose(output) == 0 && written;
  if (!written) throw ToolError(describe_errno("cannot write", statistics_path, write_errno));
  timer.finish("write");

  std::printf("\nStatistics from %lld vectors computed\n\n", binned_total);
  return 0;
}

}  // namespace
}  // namespace vof::bandprofile

int main(int argc, char** argv) {
  return vof::run_main(vof::bandprofile::program_name,
                       [&] { return vof::bandprofile::run_plain(argc, argv); });
}
