/*
 * Computes the bins' statistics member by member and writes them as text. The ensemble is read
 * through a C stream into five parallel columns, where row r is entry r of each; every placed row
 * is then copied to its bin's list, each list is folded in two passes, and each result becomes one
 * output line. Lists keep the ensemble's order, which matters because rounding makes a
 * floating-point sum depend on it. Failures to open, read or write are thrown as ToolError.
 */
#include "bandprofile/plain_stages.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/fixed_bins.h"
#include "common/table_reader_plain.h"
#include "common/tool_error.h"
#include "common/white_space.h"

namespace vof::bandprofile {

namespace {

// Drops the result of fclose, which does for a stream that was read; the writer needs that result
// and closes its stream by hand.
struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// A stream over a descriptor of its own for `file`, from where it stands.
File stream_of(const InputFile& file) {
  // fclose also closes the stream's descriptor, so the stream gets a duplicate and `file` keeps
  // its own. The two share one file position: reading the stream moves `file` too.
  const int descriptor = ::dup(file.descriptor());
  if (descriptor < 0) throw ToolError(describe_errno("cannot read", file.path(), errno));
  std::FILE* f = ::fdopen(descriptor, "r");
  // Without a stream nothing owns the duplicate, so it has to be closed here.
  if (f == nullptr) {
    ::close(descriptor);
    throw ToolError(describe_errno("cannot read", file.path(), errno));
  }
  return File(f);
}

// Where a failed read began: past any white space at `offset`. Returns false
// when only white space is left (the end of the file, not text).
bool text_end_at(std::FILE* file, long long offset, std::int64_t rows, TableEnd& end) {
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
  // The excerpt is one word at most, cut at 40 bytes so that a long run without white space stays
  // printable in a message.
  while (c != EOF && !is_white_space(static_cast<char>(c)) && end.excerpt.size() < 40) {
    end.excerpt.push_back(static_cast<char>(c));
    c = std::fgetc(file);
  }
  return true;
}

// Five "%lf " reads per row; the first read that fails ends the reading and
// drops the row it belongs to.
TableEnd read_columns(std::FILE* file, const std::string& path, EnsembleColumns& columns) {
  long long offset = 0;  // bytes taken by the successful reads
  std::int64_t rows = 0;
  for (;;) {
    double values[ensemble_columns];
    bool complete = true;
    for (int c = 0; c < ensemble_columns && complete; ++c) {
      int consumed = 0;
      // The space before %n also takes the white space after the number, so `consumed` covers
      // both. A failed read never gets to %n and leaves it 0, which keeps `offset` at the end of
      // the last good read.
      complete = std::fscanf(file, "%lf %n", &values[c], &consumed) == 1;
      offset += consumed;
    }
    if (!complete) break;
    // Columns grow only after all five reads succeeded, so they stay equally long.
    columns.u.push_back(values[0]);
    columns.v.push_back(values[1]);
    columns.w.push_back(values[2]);
    columns.weight.push_back(values[3]);
    columns.distance.push_back(values[4]);
    ++rows;
  }
  if (std::ferror(file)) throw ToolError(describe_errno("cannot read", path, errno));
  TableEnd end;
  end.rows = rows;
  // The result is not needed: when only white space is left, `end` keeps just its row count.
  text_end_at(file, offset, rows, end);
  return end;
}

// A running sum or product whose left operand is NaN stays that NaN, its
// sign and payload kept, whatever the right one is.
double plus_left(double sum, double value) { return std::isnan(sum) ? sum : sum + value; }
double times_left(double a, double b) { return std::isnan(a) ? a : a * b; }

}  // namespace

EnsembleColumns read_ensemble_plain(InputFile& file) {
  const File stream = stream_of(file);
  EnsembleColumns columns;
  columns.end = read_columns(stream.get(), file.path(), columns);
  // Set after the line above, whose assignment replaces the whole of `end`.
  columns.end.first_line_numbers = numbers_on_first_line_plain(first_line_plain(stream.get()));
  return columns;
}

// Two passes, since the deviations need the finished means. Members with u of 1 and 5 and weights
// of 1 sum to 6 over a weight of 2, mean 3; the squared deviations 4 + 4 over 2 give 4, rms 2. An
// empty bin divides 0 by 0, so its means and rms values are NaN and its count is 0.
BinStatistics member_statistics_plain(double centre, std::span<const MemberPlain> members) {
  double weight = 0.0;
  double u = 0.0;
  double v = 0.0;
  double w = 0.0;
  for (const MemberPlain& m : members) {
    weight = plus_left(weight, m.weight);
    u = plus_left(u, times_left(m.u, m.weight));
    v = plus_left(v, times_left(m.v, m.weight));
    w = plus_left(w, times_left(m.w, m.weight));
  }
  BinStatistics s;
  s.centre = centre;
  s.count = static_cast<std::int64_t>(members.size());
  s.mean_u = u / weight;
  s.mean_v = v / weight;
  s.mean_w = w / weight;
  double deviation_u = 0.0;
  double deviation_v = 0.0;
  double deviation_w = 0.0;
  for (const MemberPlain& m : members) {
    const double du = m.u - s.mean_u;
    const double dv = m.v - s.mean_v;
    const double dw = m.w - s.mean_w;
    deviation_u = plus_left(deviation_u, times_left(du * du, m.weight));
    deviation_v = plus_left(deviation_v, times_left(dv * dv, m.weight));
    deviation_w = plus_left(deviation_w, times_left(dw * dw, m.weight));
  }
  s.rms_u = std::pow(deviation_u / weight, 0.5);
  s.rms_v = std::pow(deviation_v / weight, 0.5);
  s.rms_w = std::pow(deviation_w / weight, 0.5);
  return s;
}

StatisticsPlain ensemble_statistics_plain(const EnsembleColumns& columns,
                                          const Arguments& arguments) {
  const BinTable centres = bin_centres(arguments.distance_scale);
  const double reach = bin_reach(arguments.half_width);
  std::vector<std::vector<MemberPlain>> members(bin_total);
  for (std::size_t r = 0; r < columns.distance.size(); ++r) {
    const std::int8_t b = place_distance_plain(columns.distance[r], centres, reach);
    // Rows in no bin are dropped here, so binned_total, summed from the lists, counts placed rows
    // only.
    if (b == no_bin) continue;
    members[static_cast<std::size_t>(b)].push_back(
        MemberPlain{columns.u[r], columns.v[r], columns.w[r], columns.weight[r]});
  }
  StatisticsPlain result;
  for (int b = 0; b < bin_total; ++b) {
    const auto& bin = members[static_cast<std::size_t>(b)];
    // Empty bins are added too, so entry b of the result belongs to centre b.
    result.bins.push_back(member_statistics_plain(centres[static_cast<std::size_t>(b)], bin));
    result.binned_total += static_cast<std::int64_t>(bin.size());
  }
  return result;
}

void write_statistics_plain(const std::string& path, std::span<const BinStatistics> statistics) {
  std::FILE* output = std::fopen(path.c_str(), "w");
  if (output == nullptr) throw ToolError(describe_errno("cannot create", path, errno));
  File closer(output);
  bool written = true;
  for (const BinStatistics& s : statistics) {
    // The call stands left of `&&`, so later lines are still tried after a failure, while
    // `written` stays false once it is.
    written = std::fprintf(output, "%0.3f %lld %g %g %g %g %g %g\n", s.centre,
                           static_cast<long long>(s.count), s.mean_u, s.mean_v, s.mean_w, s.rms_u,
                           s.rms_v, s.rms_w) >= 0 &&
              written;
  }
  // fprintf may only fill the stream's buffer; flushing brings out write errors that have not
  // shown yet.
  written = std::fflush(output) == 0 && written;
  const int write_errno = errno;
  // release() gives up ownership first, or `closer` would close the stream a second time.
  written = std::fclose(closer.release()) == 0 && written;
  if (!written) throw ToolError(describe_errno("cannot write", path, write_errno));
}

}  // namespace vof::bandprofile
