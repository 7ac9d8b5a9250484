/*
 * Builds the message around the count and leaves printing to the caller.
 */
#include "bandprofile/summary_line.h"

namespace vof::bandprofile {

std::string summary_line(std::int64_t binned_total) {
  return "\nStatistics from " + std::to_string(binned_total) + " vectors computed\n\n";
}

}  // namespace vof::bandprofile
