// Little-endian integers in byte images of records (the archive's and the engine's files): one
// load or store on a little-endian machine, byte by byte in effect elsewhere. The caller owns the
// bytes; p must point at the field's full width.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

inline int32_t GetInt32(const uint8_t* p) {
  uint32_t u;
  std::memcpy(&u, p, sizeof u);
  if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
  return static_cast<int32_t>(u);
}
inline void PutInt32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
  std::memcpy(p, &u, sizeof u);
}
inline uint16_t GetUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void PutUint16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
