// Whole files as bytes, for the tests: a file read in one go, and a file written anew. Nothing is
// kept between calls.
#pragma once
#include <string>

// What the file at path holds; "" when it cannot be read.
std::string FileBytes(const std::string& path);
// The same into bytes; false, bytes unchanged, when the file cannot be opened.
bool FileBytes(const std::string& path, std::string& bytes);
// Creates or truncates the file at path to hold exactly bytes.
void SetFileBytes(const std::string& path, const std::string& bytes);
