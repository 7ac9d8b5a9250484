// vof-profile's pipeline in process on fuzzed bins and ensembles: the fast
// form (the streaming reader over up to three inputs read as one, the
// batched placing and folding) against the plain one (the inputs' texts
// joined with a line break and scanned one value at a time, each row placed
// bin after bin, each bin's members gathered then folded, numbers through
// snprintf). The tables and the messages must be the same bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/tool_error.h"
#include "fuzz_input.h"
#include "vof_profile/pipeline.h"
#include "vof_profile/plain_pipeline.h"
#include "vof_profile/profile_table.h"

namespace {

using namespace vof::profile;
using vof::fuzz::check;

// The bins from the first bytes: the fixed bins, or up to eight edges.
// Edges that are not strictly ascending and finite give none.
bool take_bins(vof::fuzz::ByteTaker& take, ProfileBins& bins) {
  const std::uint8_t kind = take.byte();
  if (kind % 3 == 0) {
    const double half_width = take.interesting_double();
    bins = fixed_profile_bins(half_width, take.interesting_double());
    return true;
  }
  std::vector<double> edges(2 + kind % 7);
  for (double& e : edges) e = take.interesting_double();
  if (kind % 3 == 1) {  // LO:HI:N equal bins
    edges.resize(2);
    const std::size_t n = 1 + take.byte() % 50;
    const double lo = edges[0];
    const double hi = edges[1];
    edges.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i)
      edges[i] = lo + static_cast<double>(i) * ((hi - lo) / static_cast<double>(n));
    edges[n] = hi;
  }
  try {
    bins = bins_from_edges(edges, "fuzz");
  } catch (const vof::UsageError&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vof::fuzz::ByteTaker take(data, size);
  ProfileBins bins;
  if (!take_bins(take, bins)) return 0;
  // The text split into up to three inputs at fuzzed places.
  const std::string_view text = take.rest();
  const std::size_t parts = 1 + text.size() % 3;
  std::vector<std::unique_ptr<vof::fuzz::MemoryFile>> files;
  std::vector<std::string> paths;
  std::size_t at = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    const std::size_t end = p + 1 == parts ? text.size() : at + (text.size() - at) / 2;
    files.push_back(std::make_unique<vof::fuzz::MemoryFile>(text.substr(at, end - at)));
    paths.push_back(files.back()->path());
    at = end;
  }

  std::string fast, plain, fast_error, plain_error;
  try {
    const ProfileRun run = profile_inputs(paths, bins, 3);
    fast = format_table(run.profile, TableFormat::tsv);
    for (const std::string& note : run.notes) fast += note + "\n";
  } catch (const vof::ToolError& e) {
    fast_error = e.what();
  }
  try {
    const ProfileRun run = profile_inputs_plain(paths, bins);
    plain = format_table_plain(run.profile, TableFormat::tsv);
    for (const std::string& note : run.notes) plain += note + "\n";
  } catch (const vof::ToolError& e) {
    plain_error = e.what();
  }
  check(fast_error == plain_error, "the fast and plain forms fail differently");
  if (fast != plain) std::fprintf(stderr, "FAST\n%s\nPLAIN\n%s\n", fast.c_str(), plain.c_str());
  check(fast == plain, "the tables or messages differ between fast and plain");
  return 0;
}
