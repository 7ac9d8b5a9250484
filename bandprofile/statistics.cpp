/*
 * Turns each bin's stored members into a count, means and RMS deviations by one of two routes. One
 * folds the store's chunks in place with the helpers of bin_sums.h; the other copies the members
 * out and leaves the arithmetic to member_statistics_plain. Both all-bins functions return their
 * results in bin order.
 */
#include "bandprofile/statistics.h"

#include "bandprofile/statistics_plain.h"
#include "common/threads.h"

namespace vof::bandprofile {

BinStatistics bin_statistics(double centre, const MemberStore& members) {
  Sums sum;
  for (std::size_t c = 0; c < members.chunk_count(); ++c) {
    for (const Member& m : members.chunk(c)) add_to_sums(sum, m);
  }
  // The means must be complete before the second pass, which measures each member against s.
  BinStatistics s = means_of(centre, static_cast<std::int64_t>(members.size()), sum);
  Deviations deviation;
  for (std::size_t c = 0; c < members.chunk_count(); ++c) {
    for (const Member& m : members.chunk(c)) add_deviation(deviation, m, s);
  }
  set_rms(s, deviation, sum.weight);
  return s;
}

BinStatistics bin_statistics_plain(double centre, const MemberStore& members) {
  std::vector<MemberPlain> plain;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const Member& m = members[k];
    plain.push_back(MemberPlain{m.u, m.v, m.w, m.weight});
  }
  return member_statistics_plain(centre, plain);
}

std::vector<BinStatistics> all_bin_statistics(const BinTable& centres, const BinMembers& bins,
                                              int threads) {
  std::vector<BinStatistics> result(bin_total);
  // As many chunks as bins, so b is a bin number. The result is sized beforehand and each call
  // writes its own element, so no lock is needed.
  parallel_chunks(bin_total, bin_total, threads, [&](std::size_t b, std::size_t, std::size_t) {
    result[b] = bin_statistics(centres[b], bins[b]);
  });
  return result;
}

std::vector<BinStatistics> all_bin_statistics_plain(const BinTable& centres, const BinMembers& bins,
                                                    int) {
  std::vector<BinStatistics> result;
  for (int b = 0; b < bin_total; ++b) result.push_back(bin_statistics_plain(centres[b], bins[b]));
  return result;
}

}  // namespace vof::bandprofile
