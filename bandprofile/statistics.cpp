#include "bandprofile/statistics.h"

#include <cmath>

#include "bandprofile/ordered_arithmetic.h"
#include "common/number_format.h"
#include "common/threads.h"

namespace vof::bandprofile {

namespace {

struct Sums {
  double weight = 0.0;
  double u = 0.0;  // of u x weight
  double v = 0.0;
  double w = 0.0;
};

// sum += value, written out: the running sum is the left operand.
void add_to_sums(Sums& sum, const Member& m) {
  sum.weight = add_left(sum.weight, m.weight);
  sum.u = add_left(sum.u, multiply_left(m.u, m.weight));
  sum.v = add_left(sum.v, multiply_left(m.v, m.weight));
  sum.w = add_left(sum.w, multiply_left(m.w, m.weight));
}

struct Deviations {
  double u = 0.0;
  double v = 0.0;
  double w = 0.0;
};

// Adds one member's weighted squared deviation from the means.
void add_deviation(Deviations& sum, const Member& m, const BinStatistics& s) {
  const double du = m.u - s.mean_u;
  const double dv = m.v - s.mean_v;
  const double dw = m.w - s.mean_w;
  sum.u = add_left(sum.u, multiply_left(du * du, m.weight));
  sum.v = add_left(sum.v, multiply_left(dv * dv, m.weight));
  sum.w = add_left(sum.w, multiply_left(dw * dw, m.weight));
}

BinStatistics means_of(double centre, std::size_t count, const Sums& sum) {
  BinStatistics s;
  s.centre = centre;
  s.count = static_cast<std::int64_t>(count);
  s.mean_u = sum.u / sum.weight;
  s.mean_v = sum.v / sum.weight;
  s.mean_w = sum.w / sum.weight;
  return s;
}

void set_rms(BinStatistics& s, const Deviations& sum, double weight) {
  s.rms_u = std::pow(sum.u / weight, 0.5);
  s.rms_v = std::pow(sum.v / weight, 0.5);
  s.rms_w = std::pow(sum.w / weight, 0.5);
}

}  // namespace

BinStatistics bin_statistics(double centre, const MemberStore& members) {
  Sums sum;
  for (std::size_t c = 0; c < members.chunk_count(); ++c) {
    for (const Member& m : members.chunk(c)) add_to_sums(sum, m);
  }
  BinStatistics s = means_of(centre, members.size(), sum);
  Deviations deviation;
  for (std::size_t c = 0; c < members.chunk_count(); ++c) {
    for (const Member& m : members.chunk(c)) add_deviation(deviation, m, s);
  }
  set_rms(s, deviation, sum.weight);
  return s;
}

BinStatistics bin_statistics_plain(double centre, const MemberStore& members) {
  Sums sum;
  for (std::size_t k = 0; k < members.size(); ++k) add_to_sums(sum, members[k]);
  BinStatistics s = means_of(centre, members.size(), sum);
  Deviations deviation;
  for (std::size_t k = 0; k < members.size(); ++k) add_deviation(deviation, members[k], s);
  set_rms(s, deviation, sum.weight);
  return s;
}

std::vector<BinStatistics> all_bin_statistics(const BinTable& centres, const BinMembers& bins,
                                              int threads) {
  std::vector<BinStatistics> result(bin_total);
  parallel_chunks(bin_total, bin_total, threads, [&](std::size_t b, std::size_t, std::size_t) {
    result[b] = bin_statistics(centres[b], bins[b]);
  });
  return result;
}

std::string format_statistics_line(const BinStatistics& s) {
  char buffer[max_fixed_chars + 24 + 7 * (max_g_chars + 1)];
  char* p = format_fixed(buffer, s.centre, 3);
  *p++ = ' ';
  const std::string count = std::to_string(s.count);
  for (char c : count) *p++ = c;
  for (double value : {s.mean_u, s.mean_v, s.mean_w, s.rms_u, s.rms_v, s.rms_w}) {
    *p++ = ' ';
    p = format_g(p, value);
  }
  *p++ = '\n';
  return std::string(buffer, p);
}

std::string format_statistics(std::span<const BinStatistics> bins) {
  std::string text;
  for (const BinStatistics& s : bins) text += format_statistics_line(s);
  return text;
}

}  // namespace vof::bandprofile
