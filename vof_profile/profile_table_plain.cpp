#include "vof_profile/profile_table_plain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vof::profile {

namespace {

bool reads_back(const std::string& text, double v) {
  return std::strtod(text.c_str(), nullptr) == v;
}

// A decimal d.ddd x 10^exponent: its digits, without the point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The text of v as "%.*e" writes it with `precision` digits after the point.
Decimal decimal_of(double v, int precision) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", precision, v);
  Decimal d;
  const char* p = text;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.') d.digits += *p;
  }
  d.exponent = std::atoi(p + 1);
  return d;
}

// The decimal one unit of its last digit further from zero.
Decimal next_up(Decimal d) {
  std::size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i == 0) {
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
  } else {
    ++d.digits[i - 1];
  }
  return d;
}

// The decimal one unit of its last digit nearer to zero (none where it
// would have fewer digits).
Decimal next_down(Decimal d) {
  std::size_t i = d.digits.size();
  while (i > 0 && d.digits[i - 1] == '0') d.digits[--i] = '9';
  if (i == 0 || (i == 1 && d.digits[0] == '1' && d.digits.size() > 1)) return {};
  --d.digits[i - 1];
  return d;
}

std::string scientific_text(const Decimal& d) {
  std::string text(d.negative ? "-" : "");
  text.push_back(d.digits[0]);
  if (d.digits.size() > 1) {
    text.push_back('.');
    text.append(d.digits, 1);
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                d.exponent < 0 ? -d.exponent : d.exponent);
  text.append(exponent);
  return text;
}

// "%f"'s form of v with the digits of d. Where they make a whole number,
// every text of that length has as many characters, and the nearest to v,
// "%.0f"'s, is the one.
std::string fixed_text(const Decimal& d, double v) {
  std::string text(d.negative ? "-" : "");
  const auto n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    text.append("0.");
    text.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    text.append(d.digits);
    return text;
  }
  if (n <= d.exponent + 1) {
    text.append(d.digits);
    text.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", v);
    const std::string nearest(whole);
    return nearest.size() == text.size() && reads_back(nearest, v) ? nearest : text;
  }
  const auto point = static_cast<std::size_t>(d.exponent + 1);
  text.append(d.digits, 0, point);
  text.push_back('.');
  text.append(d.digits, point);
  return text;
}

// The fewest digits that read back to v: at each count, the nearest
// decimal, else its neighbours (around a power of two the doubles below
// lie closer than those above, and the nearest decimal may miss v where
// the next one up does not).
Decimal shortest_decimal(double v) {
  for (int precision = 0;; ++precision) {
    const Decimal nearest = decimal_of(v, precision);
    for (const Decimal& d : {nearest, next_up(nearest), next_down(nearest)}) {
      if (!d.digits.empty() && reads_back(scientific_text(d), v)) return d;
    }
  }
}

}  // namespace

std::string shortest_text_plain(double v) {
  if (v != v) return "nan";
  if (v == HUGE_VAL) return "inf";
  if (v == -HUGE_VAL) return "-inf";
  const Decimal d = shortest_decimal(v);
  const std::string scientific = scientific_text(d);
  const std::string fixed = fixed_text(d, v);
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

std::string format_table_plain(const Profile& profile, TableFormat format) {
  return table_text(profile, format, shortest_text_plain);
}

}  // namespace vof::profile
