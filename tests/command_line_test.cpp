// The pieces of the programs' start that do not need a whole run: numeric
// arguments, the one quoting rule of messages, the environment settings,
// the --help/--version answer and the registry of temporaries that signal
// clean-up reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/environment_settings.h"
#include "common/messages.h"
#include "common/number_argument.h"
#include "common/temporary_files.h"
#include "common/tool_error.h"
#include "tests/support/scratch_dir.h"

namespace vof {
namespace {

namespace fs = std::filesystem;

// Compared as bits, -0 differs from 0 and a NaN can equal another NaN, neither of which == on
// doubles gives.
std::uint64_t bits_of(double d) {
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

TEST(NumberArgument, WhatTheConversionReadsWholeGivesTheBitsOfAtof) {
  // Being out of range is no ground for refusal: 1e400 becomes infinity and 1e-400 zero, as with
  // atof. Blanks are allowed on both sides of the number, and hexadecimal, infinity and NaN
  // spellings count as numbers.
  const char* accepted[] = {"0",       "-0",       "+1.5",      "  \t2e3", "2e3 \n",   "0x1p-3",
                            "0X1.8P1", "inf",      "-Infinity", "nan",     "NAN(abc)", "1e-400",
                            "1e400",   "-1e-320",  ".5",        "5.",      "0.0215",   "\v\f\r7",
                            "1e+0005", "4.9e-324", "00000001",  "0x.8",    " -nan ",   "1E3"};
  for (const char* text : accepted) {
    double value = 0;
    ASSERT_NO_THROW(value = number_argument("X", text, "prog X")) << text;
    const double expected = std::atof(text);
    EXPECT_EQ(bits_of(value), bits_of(expected)) << text;
  }
}

TEST(NumberArgument, TextNotReadWholeIsRefusedNamingAndQuotingIt) {
  // Many of these start with a number that atof would return while ignoring the rest: 0 from
  // "0,1", 1 from "1e", infinity from "infinit". The argument must be refused because text is left
  // over. Empty and blank text is refused too, as it holds no number at all.
  const char* refused[] = {"",   " ",    "abc",   "0,1",    "1x",      "0.5.5", "1e",
                           "0x", "--1",  "1 2",   "nan(",   "-",       "+",     "1e5m",
                           "١",  "\x80", "1\"\\", "--help", "infinit", "1,5e3"};
  for (const char* text : refused) {
    try {
      number_argument("MAX_DISTANCE", text, "prog A MAX_DISTANCE");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "MAX_DISTANCE is not a number: " + in_quotes(text)) << text;
      EXPECT_EQ(e.usage(), "prog A MAX_DISTANCE");
    }
  }
}

TEST(Messages, PrintableEscapesQuotesBackslashesAndEveryByteATerminalWouldNotShow) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The fourth text needs its length given, since its leading zero byte would end a plain literal:
  // zero, tab, newline, escape and the four characters "[31m" make 8. Bytes above 0x7f are escaped
  // one by one, so an accented letter in UTF-8 shows as two escapes.
  const Case cases[] = {
      {"plain text 0.5", "plain text 0.5"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {std::string("\0\t\n\x1b[31m", 8), "\\x00\\x09\\x0a\\x1b[31m"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},
      {"'single'", "'single'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(in_quotes(c.text), "\"" + c.shown + "\"");
  }
}

// Sets the variable for the test's length, restoring the earlier state.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // Kept apart from old_, which is empty both for a variable that was unset and for one set to
    // nothing.
    had_ = std::getenv(name) != nullptr;
    // A null value asks for the variable to be absent during the test.
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~Setting() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the
  // object; the tests pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(EnvironmentSettings, ThreadCountsMustBePositiveWholeNumbers) {
  // The check looks at both variables, so the other one is cleared lest a value from the
  // surrounding environment decide the result.
  const Setting quiet("VOF_STAGE_TIMES", nullptr);
  // An empty value passes like a variable that is not set, and leading zeros do no harm.
  for (const char* good : {"1", "15", "0064", ""}) {
    const Setting s("VOF_THREADS", good);
    EXPECT_NO_THROW(check_environment_settings()) << good;
  }
  // Digits alone are accepted: " 2" and "+2" are refused although strtol would read them as 2. The
  // long one is all digits but exceeds a 32-bit int.
  for (const char* bad : {"0", "-3", "abc", "1.5", " 2", "2 ", "+2", "2x", "99999999999", "0x4"}) {
    const Setting s("VOF_THREADS", bad);
    try {
      check_environment_settings();
      ADD_FAILURE() << "accepted VOF_THREADS=" << bad;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()),
                "VOF_THREADS=" + in_quotes(bad) + " is not a positive whole number of threads");
    }
  }
}

TEST(EnvironmentSettings, StageTimesIsZeroOrOne) {
  const Setting threads("VOF_THREADS", nullptr);
  for (const char* good : {"0", "1", ""}) {
    const Setting s("VOF_STAGE_TIMES", good);
    EXPECT_NO_THROW(check_environment_settings()) << good;
  }
  for (const char* bad : {"yes", "2", "true", " 1"}) {
    const Setting s("VOF_STAGE_TIMES", bad);
    EXPECT_THROW(check_environment_settings(), UsageError) << bad;
  }
}

TEST(TemporaryFiles, RemovesWhatIsRememberedAndNothingForgotten) {
  const test_support::ScratchDir dir("vof-temporaries");
  const fs::path kept = dir.write("kept", "k");
  const fs::path gone = dir.write("gone", "g");
  const fs::path never_made = dir / "never-made";
  const int kept_slot = remember_temporary(kept.string());
  const int gone_slot = remember_temporary(gone.string());
  const int missing_slot = remember_temporary(never_made.string());
  // Forgetting takes the name off the list and leaves the file on disk, so the removal that
  // follows must spare it.
  forget_temporary(kept_slot);
  // The name that was never made into a file is still listed here, and its absence must not stop
  // the removal or raise an error.
  remove_remembered_temporaries();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  // The two remaining slots are given back, so that this test leaves none of its names behind in
  // the registry.
  forget_temporary(gone_slot);
  forget_temporary(missing_slot);
}

TEST(TemporaryFiles, ANameTooLongOrTooManyAtOnceIsAnError) {
  EXPECT_THROW(remember_temporary(std::string(5000, 'a')), ToolError);
  std::vector<int> slots;
  try {
    // The bound of 1000 only keeps the loop finite; the registry must refuse a name before that.
    // The refused call returns no slot, so the vector holds just those that were taken.
    for (int i = 0; i < 1000; ++i) slots.push_back(remember_temporary("slot" + std::to_string(i)));
    ADD_FAILURE() << "the registry never filled";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("too many temporary files"), std::string::npos);
  }
  EXPECT_FALSE(slots.empty());
  // Without this the full registry would refuse the next name.
  for (const int s : slots) forget_temporary(s);
  forget_temporary(remember_temporary("again"));  // freed slots are taken again
}

}  // namespace
}  // namespace vof
