#pragma once

// A small fixed pseudo-random generator, so that generated samples are the
// same bytes on every machine and library version (the standard library's
// distributions are free to change their output between versions).

#include <cstdint>

namespace vof::generate {

// One step of splitmix64: a well-mixed 64-bit value from a 64-bit state.
constexpr std::uint64_t splitmix64(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Random numbers for one row, drawn from a state that depends only on the
// seed and the row's index: rows can then be produced in any order and on
// any number of threads with the same result.
class RowRandom {
 public:
  RowRandom(std::uint64_t seed, std::uint64_t row) : state_(seed) {
    splitmix64(state_);
    state_ ^= row * 0xd1b54a32d192ed03ULL;
    splitmix64(state_);
  }

  std::uint64_t bits() { return splitmix64(state_); }

  // Uniform in [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(bits() >> 11) * 0x1.0p-53; }

  // Roughly normal with mean 0 and variance 1 (sum of four uniforms), cheap
  // and bounded, which is all that sample noise needs.
  double noise() {
    const double sum = uniform() + uniform() + uniform() + uniform();
    return (sum - 2.0) * 1.7320508075688772;
  }

 private:
  std::uint64_t state_;
};

}  // namespace vof::generate
