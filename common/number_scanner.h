#pragma once

// One formatted read of a double, exactly as the C library's fscanf(f, "%lf ")
// performs it on this platform: leading white space skipped, the longest
// prefix that the library's scanner accepts consumed (which can be more than
// the converted number: "1e" or "0x1p" consume the dangling exponent mark,
// "infin" is consumed and then fails), and, after a successful conversion,
// all white space that follows skipped as well. No locale other than "C".

#include <cstddef>
#include <cstdint>

namespace vof {

enum class ScanStatus {
  converted,     // one value converted
  end_of_input,  // only white space was left (fscanf returned EOF)
  not_a_number,  // the text at `next` (or already consumed) does not convert
};

struct ScanResult {
  ScanStatus status;
  double value;      // the converted value when status == converted
  const char* next;  // where the next read begins
};

// Reads one value from [p, end). The text need not be zero-terminated, and
// may hold any bytes (NUL included, which never converts).
ScanResult scan_number(const char* p, const char* end);

// The same read done the long way, each rule of the library's scanner in
// turn; the reference that scan_number's one-pass common case is tested against.
ScanResult scan_number_plain(const char* p, const char* end);

// How many bytes after `end` scan_numbers may load (but never takes into a
// token): its common case reads the text a word at a time.
inline constexpr std::size_t scan_padding = 64;

// How a run of reads ended: after `count` values, at the read that began
// at `next` (past its leading white space) and did not convert, or at the
// end of the text (then `next` is `end`).
struct ScanRun {
  std::size_t count;
  ScanStatus status;  // end_of_input or not_a_number
  const char* next;
};

// Reads one value after another from [p, end) into `out` until a read does
// not convert, exactly as repeated scan_number calls would. `out` has room
// for (end - p + 1) / 2 values (a lone digit is the only value of one byte,
// and neither another digit nor a value that ends in one can stand right
// before it: every value but one takes two bytes or more), and the
// scan_padding bytes after `end` must be readable.
ScanRun scan_numbers(const char* p, const char* end, double* out);

// The same as a loop of scan_number_plain; the reference for scan_numbers.
ScanRun scan_numbers_plain(const char* p, const char* end, double* out);

}  // namespace vof
