/*
 * Moves whole files in binary mode, so CR LF pairs and zero bytes come through unchanged; the
 * string-returning reader gives no sign of a failed open.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

std::string FileBytes(const std::string& path) {
  std::string bytes;
  FileBytes(path, bytes);
  return bytes;
}

bool FileBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

void SetFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
