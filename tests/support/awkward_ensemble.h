#pragma once

// Random ensembles full of awkward values, for comparing ways of computing
// the statistics: NaN and infinities of both signs, negative zeros, rows
// exactly on bin bounds and one step beside them, zero and negative
// weights, odd layouts and endings.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>

namespace vof::test_support {

inline const double ensemble_fractions[] = {-0.74, -0.45, -0.25, -0.11, -0.04, 0.0, 0.04,
                                            0.11,  0.22,  0.35,  0.5,   0.7,   0.95};

inline std::string exact_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

inline std::string short_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

class EnsembleWriter {
 public:
  EnsembleWriter(std::uint64_t seed, double half_width, double scale)
      : random_(seed), half_width_(half_width), scale_(scale) {}

  std::string rows(std::size_t n) {
    std::string text;
    for (std::size_t r = 0; r < n; ++r) {
      for (int c = 0; c < 4; ++c) {
        text += c == 3 ? weight() : component();
        text += separator();
      }
      text += distance();
      text += random_() % 6 == 0 ? separator() : "\n";
    }
    return text;
  }

  // Rows in ascending order of distance from `from` to `to` (times the
  // scale), as a distance file holds them, so that long runs of rows lie
  // between and beyond the bins; now and then a distance of no bin
  // (NaN, an infinity) or one in another spelling (hexadecimal, signed,
  // with an exponent) stands among them.
  std::string ordered_rows(std::size_t n, double from, double to) {
    std::string text;
    const double scale = scale_ == 0 ? 1.0 : scale_;
    for (std::size_t r = 0; r < n; ++r) {
      for (int c = 0; c < 4; ++c) {
        text += c == 3 ? weight() : component();
        text += separator();
      }
      const double d =
          (from + (to - from) * static_cast<double>(r) / static_cast<double>(n)) * scale;
      const int kind = static_cast<int>(random_() % 50);
      if (kind == 0) {
        text += pick({"nan", "-inf", "+Infinity", "-nan", "NAN", "-Inf"});
      } else if (kind == 1) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%a", d);
        text += hex;
      } else if (kind == 2) {
        char signed_text[40];
        std::snprintf(signed_text, sizeof signed_text, "%+.6e", d);
        text += signed_text;
      } else {
        text += short_text(d);
      }
      text += random_() % 6 == 0 ? separator() : "\n";
    }
    return text;
  }

  // Most rows at distance zero (one bin takes them, over several chunks of
  // its store), the others as distance() gives them.
  void crowd_zero_bin(bool on) { crowd_zero_bin_ = on; }

  // What may follow the last row: nothing, a partial row, or text that
  // ends the reading.
  std::string ending() {
    static const char* endings[] = {"",         "1 2 3",     "1 2 3 4",  "abc\n",      "1 2 -\n",
                                    "1 2 +x",   "1e5x 2",    "infin 1",  "nan(x) 1 2", "0x 1 2",
                                    "\x01 2 3", "1 2 3 4 .", "  \n\n  ", "1 2 3 4 5e"};
    return endings[random_() % (sizeof endings / sizeof *endings)];
  }

 private:
  std::string pick(std::initializer_list<const char*> choices) {
    const std::size_t i = random_() % choices.size();
    return *(choices.begin() + i);
  }

  std::string special() {
    return pick({"nan", "-nan", "inf", "-inf", "NaN", "-Infinity", "-0", "0", "1e400", "-1e400",
                 "1e-400", "+3.5", "0x1p-3", "5e-324", "-5e-324", "1e-320", "1e308"});
  }

  std::string component() {
    const int kind = static_cast<int>(random_() % 40);
    if (kind == 0) return special();
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    if (kind < 10) return exact_text(value(random_) * 1e3);
    return short_text(value(random_));
  }

  std::string weight() {
    const int kind = static_cast<int>(random_() % 40);
    if (kind == 0) return special();
    if (kind < 4) return "0";
    if (kind < 6) return short_text(-std::uniform_real_distribution<double>(0, 1)(random_));
    return short_text(std::uniform_real_distribution<double>(1e-6, 2e-5)(random_));
  }

  std::string distance() {
    if (crowd_zero_bin_ && random_() % 4 != 0) return pick({"0", "-0", "0e0"});
    const int kind = static_cast<int>(random_() % 30);
    if (kind == 0) return special();
    if (kind < 3) return pick({"0", "-0", "0.0", "-0e5"});
    if (kind < 12) {
      // On a bound, as the placing rule forms it, or one step beside it.
      const int b = static_cast<int>(random_() % 13);
      const double centre = b == 5 ? 0.0 : ensemble_fractions[b] * scale_;
      const double h = 1.1 * half_width_;
      double bound = random_() % 2 == 0 ? centre - h : centre + h;
      if (random_() % 3 == 0) bound = std::nextafter(bound, random_() % 2 ? HUGE_VAL : -HUGE_VAL);
      return exact_text(bound);
    }
    std::uniform_real_distribution<double> value(-0.9, 1.1);
    return short_text(value(random_) * (scale_ == 0 ? 1.0 : scale_));
  }

  std::string separator() { return pick({" ", " ", " ", "\n", "\t", "  ", "\r\n", " \n "}); }

  std::mt19937_64 random_;
  double half_width_;
  double scale_;
  bool crowd_zero_bin_ = false;
};

}  // namespace vof::test_support
