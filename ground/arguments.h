// GNU-style command lines, the one parser of the three programs. Options may stand before, between
// and after the words; short ones bundle (`-qg DIR`, `-gDIR`), long ones are written whole or by
// a start no other long option shares (`--gu DIR`, `--guide=DIR`); "--" ends the options and "-"
// is a word. Every program also answers --help and --version, which a table must not name.
// Nothing to free: what comes back holds copies. A caller must not put a letter or a name in its
// table twice.
//
// To add an option: a line in the program's table (and its usage text), then read it where the
// program walks Arguments::Options.
#pragma once
#include <string>
#include <vector>

struct OptionRule {
  int Id;                    // the program's own number for the option
  char Short;                // the letter of "-g"; 0 for none
  const char* Long;          // the name of "--guide", without the dashes; nullptr for none
  bool Value = false;        // takes a value: "-g DIR", "-gDIR", "--guide DIR", "--guide=DIR"
  bool EndsOptions = false;  // every argument after it is a word ("--search WORDS")
};

struct ArgumentRules {
  std::vector<OptionRule> Options = {};
  // A first word that makes every later argument a word, "--" and options alike ("search").
  std::vector<std::string> WordCommands = {};
};

struct GivenOption {
  int Id;             // the rule's Id
  std::string Name;   // as the messages name it: "--guide", or "-g" when given short
  std::string Value;  // the value ("" for an option without one; a value may itself be empty)
  size_t WordsBefore; // how many words came before it
};

struct Arguments {
  std::vector<GivenOption> Options;  // in the order given
  std::vector<std::string> Words;    // every other argument, in order
  bool Help = false;                 // --help came (the reading stopped there)
  bool Version = false;              // --version came (likewise)
};

// Reads argv[1..] by the rules. False with why in the words of GNU getopt ("unrecognized option
// '--bogus'", "invalid option -- 'x'", "option '--guide' requires an argument", "option requires an
// argument -- 'g'", "option '--help' doesn't allow an argument", "option '--s' is ambiguous;
// possibilities: '--search' '--strict'"); out then holds what was read before the fault.
bool ParseArguments(int argc, char** argv, const ArgumentRules& rules, Arguments& out, std::string& why);

// ParseArguments for main(): --help prints usage (a printf format whose every %s, or %1$s, is the
// program's name) on standard output and ends with 0, --version the name and version; a wrong
// argument is WrongArgument(why). Otherwise returns what was read.
Arguments ReadArguments(int argc, char** argv, const ArgumentRules& rules, const char* usage);

// A wrong argument: "<program>: <why>" and "Try '<program> --help' for more information." on
// standard error, exit code 2. For the program's own checks after ReadArguments too.
[[noreturn]] void WrongArgument(const std::string& why);
