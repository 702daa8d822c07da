// The command-line parser: a table of command lines over one set of rules (a flag, a short and long
// option with a value, a long one that ends the options, a command of words), each with what it
// reads or the reason it refuses; then --help, --version and a wrong argument as a program ends.
#include "ground/arguments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum { Quiet, Guide, Strict, Search };
const ArgumentRules Rules = {
    {
        {Quiet, 'q', "quiet"},
        {Guide, 'g', "guide", true},
        {Strict, 0, "strict"},
        {Search, 0, "search", false, true},
    },
    {"search"},
};

std::vector<char*> Argv(std::vector<std::string>& words) {
  static std::string name = "prog";
  std::vector<char*> argv{name.data()};
  for (std::string& w : words) argv.push_back(w.data());
  return argv;
}

// What a parse read, in one line: each option as <Name=Value@WordsBefore>, each word as [word].
std::string Read(std::vector<std::string> words, std::string& why) {
  std::vector<char*> argv = Argv(words);
  Arguments a;
  bool ok = ParseArguments(static_cast<int>(argv.size()), argv.data(), Rules, a, why);
  if (!ok) return "";
  std::string r;
  for (const GivenOption& o : a.Options)
    r += "<" + o.Name + (o.Value.empty() ? "" : "=" + o.Value) + "@" + std::to_string(o.WordsBefore) + ">";
  for (const std::string& w : a.Words) r += "[" + w + "]";
  if (a.Help) r += "HELP";
  if (a.Version) r += "VERSION";
  return r;
}

TEST(Arguments, WhatIsRead) {
  struct Case {
    std::vector<std::string> Args;
    std::string Read;
  };
  const Case cases[] = {
      {{}, ""},
      {{"check"}, "[check]"},
      {{"check", "--strict"}, "<--strict@1>[check]"},  // after the command as before it
      {{"--strict", "check"}, "<--strict@0>[check]"},
      {{"-q", "a", "-g", "d", "b"}, "<-q@0><-g=d@1>[a][b]"},
      {{"-gd"}, "<-g=d@0>"},
      {{"-qgd"}, "<-q@0><-g=d@0>"},
      {{"-qg", "d"}, "<-q@0><-g=d@0>"},
      {{"-g", "-q"}, "<-g=-q@0>"},  // a value may begin with a dash
      {{"--guide", "d"}, "<--guide=d@0>"},
      {{"--guide=d"}, "<--guide=d@0>"},
      {{"--guide="}, "<--guide@0>"},  // an empty value: the program judges it
      {{"--guide=a=b"}, "<--guide=a=b@0>"},
      {{"--gu", "d"}, "<--guide=d@0>"},  // a start no other option shares
      {{"--q"}, "<--quiet@0>"},
      {{"--st"}, "<--strict@0>"},
      {{"--", "-q", "--guide"}, "[-q][--guide]"},
      {{"-q", "--", "--"}, "<-q@0>[--]"},
      {{"-"}, "[-]"},
      {{"search", "-q", "--guide", "x", "--"}, "[search][-q][--guide][x][--]"},
      {{"-q", "search", "--strict"}, "<-q@0>[search][--strict]"},
      {{"check", "search", "-q"}, "<-q@2>[check][search]"},  // only a first word is a command
      {{"--search", "-q", "x"}, "<--search@0>[-q][x]"},
      {{"a", "--search", "-g"}, "<--search@1>[a][-g]"},
      {{"--help"}, "HELP"},
      {{"-q", "--help", "--bogus"}, "<-q@0>HELP"},  // the reading stops at --help
      {{"--he"}, "HELP"},
      {{"--version", "x"}, "VERSION"},
      {{"--", "--help"}, "[--help]"},
      {{"search", "--help"}, "[search][--help]"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.Args) line += " [" + a + "]";
    SCOPED_TRACE(line);
    std::string why;
    EXPECT_EQ(Read(c.Args, why), c.Read);
    EXPECT_EQ(why, "");
  }
}

TEST(Arguments, WrongOnesAndTheirReasons) {
  struct Case {
    std::vector<std::string> Args;
    std::string Why;
  };
  const Case cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"check", "--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-qx"}, "invalid option -- 'x'"},
      {{"--guide"}, "option '--guide' requires an argument"},
      {{"--gu"}, "option '--guide' requires an argument"},
      {{"-g"}, "option requires an argument -- 'g'"},
      {{"-qg"}, "option requires an argument -- 'g'"},
      {{"--quiet=1"}, "option '--quiet' doesn't allow an argument"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--s"}, "option '--s' is ambiguous; possibilities: '--strict' '--search'"},
      {{"--s=x"}, "option '--s' is ambiguous; possibilities: '--strict' '--search'"},
      {{"---"}, "unrecognized option '---'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    std::string why;
    Read(c.Args, why);
    EXPECT_EQ(why, c.Why);
  }
}

// As main() sees them: --help on standard output and 0, --version likewise, a wrong argument in
// two lines on standard error and 2, and otherwise what was read.
TEST(Arguments, AsAProgramEnds) {
  const char* usage = "Usage: %1$s [-q] [-g DIR]\n       %1$s search WORDS\n";
  auto run = [&](std::vector<std::string> words) {
    std::vector<char*> argv = Argv(words);
    std::fflush(stdout);
    dup2(2, 1);
    Arguments a = ReadArguments(static_cast<int>(argv.size()), argv.data(), Rules, usage);
    std::fprintf(stderr, "[went on with %zu]", a.Words.size());
    std::exit(7);
  };
  const std::string name = program_invocation_short_name;
  EXPECT_EXIT(run({"--help"}), testing::ExitedWithCode(0),
              "^Usage: " + name + " \\[-q\\] \\[-g DIR\\]\n       " + name + " search WORDS\n$");
  EXPECT_EXIT(run({"-q", "--version"}), testing::ExitedWithCode(0),
              "^" + name + " \\(Vagapedia\\) [0-9]+\\.[0-9]+\\.[0-9]+\n$");
  EXPECT_EXIT(run({"check", "--bogus"}), testing::ExitedWithCode(2),
              "^" + name + ": unrecognized option '--bogus'\nTry '" + name + " --help' for more information.\n$");
  EXPECT_EXIT(run({"a", "b"}), testing::ExitedWithCode(7), "^\\[went on with 2\\]$");
  EXPECT_EXIT(WrongArgument("the title is empty"), testing::ExitedWithCode(2),
              "^" + name + ": the title is empty\nTry '" + name + " --help' for more information.\n$");
}

}  // namespace
