// A 16-bit PCM WAV file of interleaved samples, made in code for the sound
// tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace annotstest {

inline std::string wavFile(int rate, int channels, const std::vector<int16_t>& samples) {
  std::string out = "RIFF";
  out.reserve(44 + samples.size() * 2);
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
  };
  u32(uint32_t(36 + samples.size() * 2));
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(uint16_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate * channels * 2));
  u16(uint16_t(channels * 2));
  u16(16);
  out += "data";
  u32(uint32_t(samples.size() * 2));
  for (int16_t s : samples) u16(uint16_t(s));
  return out;
}

}  // namespace annotstest
