/*
 * Builds the whole text in memory, one line per bin, and hands it to an OutputFile in a single
 * write.
 */
#include "bandprofile/statistics_output.h"

#include "common/number_format.h"
#include "common/output_file.h"

namespace vof::bandprofile {

std::string format_statistics_line(const BinStatistics& s) {
  // The pointer advances unchecked, so this must fit the longest line: the centre, 24 characters
  // for a space and the count (at most 20 with its sign), then six values with their spaces and
  // the newline.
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

void write_statistics(const std::string& path, std::span<const BinStatistics> statistics) {
  OutputFile file(path, OutputFile::Mode::replace);
  file.write(format_statistics(statistics));
  file.commit();
}

}  // namespace vof::bandprofile
