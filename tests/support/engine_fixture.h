// Helpers for the engine's tests: file bytes in and out, the VORBEX.ERR report as lines, and a
// fixture that starts the engine afresh (empty page buffer, no faults, no hooks, the report clock
// fixed at 9:05:03 on 3 April 2026) in the test program's scratch directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "tests/support/files.h"

bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);
// Little-endian fields for building expected bytes.
std::string Le32(int32_t v);
std::string Le16(uint16_t v);

// The lines of VORBEX.ERR; every line must end with CR LF (a line without one is reported as
// "<no CR LF>" followed by its text).
std::vector<std::string> ReportLines();
// The lines a report must hold, after the fixed time line and an empty line.
std::vector<std::string> ExpectedReport(const std::string& errorLine, const std::string& file, int32_t record,
                                        const std::string& procedure, const std::string& outer = "");
constexpr const char* FixedTimeLine = "Vorbex Fatal Error generated at  9:5:3 4/3/2026";

// A fatal outcome: the statement ends the program with exit code 1 and VORBEX.ERR holds the
// report of ExpectedReport(...). Faults are armed inside the statement: the death test runs it in
// a child, and a fault armed in the parent would strike later.
#define EXPECT_FATAL(statement, ...)                                        \
  do {                                                                      \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(1), "fatal engine error"); \
    EXPECT_EQ(ReportLines(), ExpectedReport(__VA_ARGS__));                  \
    RemoveFile(ErrorFileName);                                              \
  } while (0)

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
