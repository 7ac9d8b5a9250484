// The scanner in memory, against the C library's strtod.
//
// scan_numbers must make exactly the reads that repeated scan_number calls
// make (the same count, status and stopping place), and every value it
// converts must have the bits that strtod gives for the text at the start
// of that read (but for a NaN's payload, which "%lf" drops); where strtod
// converts nothing there, the scanner must not convert either.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/number_scanner.h"
#include "common/white_space.h"
#include "fuzz_input.h"

namespace {

using vof::fuzz::check;

// strtod on a zero-terminated copy of [p, end), as the text may hold NULs
// and is not terminated; whether it converted anything.
bool library_value(const char* p, const char* end, double& value) {
  const std::string copy(p, end);
  char* stop = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &stop);
  return stop != copy.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text followed by the padding the scanner may load past its end.
  std::vector<char> text(reinterpret_cast<const char*>(data),
                         reinterpret_cast<const char*>(data) + size);
  text.resize(size + vof::scan_padding, '\0');
  const char* const begin = text.data();
  const char* const end = begin + size;
  // Exactly the room the readers give a piece (every value but one takes
  // two bytes or more), so that the sanitizer sees a value written past it.
  std::vector<double> out((size + 1) / 2);
  const vof::ScanRun run = vof::scan_numbers(begin, end, out.data());
  check(run.count <= (size + 1) / 2, "more values than (bytes + 1) / 2");
  check(run.next >= begin && run.next <= end, "scan_numbers stopped outside the text");

  const char* p = begin;
  for (std::size_t i = 0;; ++i) {
    const vof::ScanResult single = vof::scan_number(p, end);
    const char* token = p;
    while (token != end && vof::is_white_space(*token)) ++token;
    double expected = 0;
    const bool library_converts = token != end && library_value(token, end, expected);
    if (i == run.count) {
      check(single.status != vof::ScanStatus::converted, "scan_numbers stopped early");
      check(single.status == run.status, "the run ended differently from scan_number");
      if (run.status == vof::ScanStatus::not_a_number) {
        check(run.next == token, "the run's failure is not where scan_number failed");
      }
      check(run.status == vof::ScanStatus::end_of_input || token != end,
            "a failure at the end of the text");
      break;
    }
    check(single.status == vof::ScanStatus::converted, "scan_numbers read past a failure");
    check(vof::fuzz::same_bits(single.value, out[i]), "scan_numbers and scan_number differ");
    check(library_converts, "converted text that strtod does not convert");
    if (std::isnan(expected)) {
      // strtod keeps a payload written in "nan(...)"; "%lf", whose reads the
      // scanner makes, gives the plain NaN of that sign.
      check(std::isnan(out[i]) && std::signbit(out[i]) == std::signbit(expected),
            "a NaN differs from strtod's in kind or sign");
    } else {
      check(vof::fuzz::same_bits(out[i], expected), "value bits differ from strtod");
    }
    check(single.next > p, "a read that consumed nothing");
    p = single.next;
  }
  return 0;
}
