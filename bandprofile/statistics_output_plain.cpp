/*
 * Prints the statistics straight into the target file, carrying one success flag through the
 * printing, the flush and the close, and throws at the end if any of them failed.
 */
#include "bandprofile/statistics_output_plain.h"

#include <cerrno>
#include <cstdio>

#include "common/tool_error.h"

namespace vof::bandprofile {

void write_statistics_plain(const std::string& path, std::span<const BinStatistics> statistics) {
  std::FILE* output = std::fopen(path.c_str(), "w");
  if (output == nullptr) throw ToolError(describe_errno("cannot create", path, errno));
  bool written = true;
  for (const BinStatistics& s : statistics) {
    // The call stands left of the &&, so later lines are still printed after a failure, yet the
    // flag cannot become true again.
    written = std::fprintf(output, "%0.3f %lld %g %g %g %g %g %g\n", s.centre,
                           static_cast<long long>(s.count), s.mean_u, s.mean_v, s.mean_w, s.rms_u,
                           s.rms_v, s.rms_w) >= 0 &&
              written;
  }
  written = std::fflush(output) == 0 && written;
  // Taken before fclose, which may change errno.
  const int write_errno = errno;
  written = std::fclose(output) == 0 && written;
  if (!written) throw ToolError(describe_errno("cannot write", path, write_errno));
}

}  // namespace vof::bandprofile
