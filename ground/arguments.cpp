/*
 * Turns argv into a list of options and a list of words by a table of rules. ReadArguments is the
 * entry for main(): it calls ParseArguments, which only reports a fault through its result and
 * why, and then does the printing and exiting itself. One pass goes from left to right, and a
 * single flag decides whether a dash still means an option. Long and short forms meet in one
 * recording step.
 */
#include "ground/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ground/program.h"

namespace {

// A program's own Ids must avoid these two, or its option would be taken for --help or --version.
constexpr int HelpId = -1, VersionId = -2;

// The long options that a name given after "--" means: the one named exactly, else every one whose
// name starts with it (--help and --version among them).
std::vector<const OptionRule*> LongMatches(const std::vector<OptionRule>& all, const std::string& name) {
  std::vector<const OptionRule*> starts;
  for (const OptionRule& r : all) {
    if (!r.Long) continue;
    // An exact name wins alone, so an option whose name begins another's can still be given.
    if (name == r.Long) return {&r};
    if (std::strncmp(r.Long, name.c_str(), name.size()) == 0) starts.push_back(&r);
  }
  return starts;
}

}  // namespace

bool ParseArguments(int argc, char** argv, const ArgumentRules& rules, Arguments& out, std::string& why) {
  out = Arguments{};
  why.clear();
  // LongMatches returns pointers into this copy, so it must not grow once the loop has begun.
  std::vector<OptionRule> all = rules.Options;
  all.push_back({HelpId, 0, "help"});
  all.push_back({VersionId, 0, "version"});
  bool options = true;  // false after "--", an option that ends them, or a command of words
  // Records a given option; false when it was --help or --version, which end the reading.
  auto take = [&](const OptionRule& r, const std::string& name, const std::string& value) {
    if (r.Id == HelpId || r.Id == VersionId) {
      (r.Id == HelpId ? out.Help : out.Version) = true;
      return false;
    }
    out.Options.push_back({r.Id, name, value, out.Words.size()});
    if (r.EndsOptions) options = false;
    return true;
  };
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // A lone "-" and an empty argument are shorter than two characters and so count as words.
    if (!options || a.size() < 2 || a[0] != '-') {
      out.Words.push_back(a);
      if (options && out.Words.size() == 1)
        for (const std::string& c : rules.WordCommands)
          if (a == c) options = false;
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    if (a[1] == '-') {
      size_t eq = a.find('=');
      // For "--guide=DIR" eq is 7, so five characters from position 2 give "guide".
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      std::vector<const OptionRule*> m = LongMatches(all, name);
      if (m.empty()) {
        why = "unrecognized option '" + a + "'";
        return false;
      }
      if (m.size() > 1) {
        why = "option '--" + name + "' is ambiguous; possibilities:";
        for (const OptionRule* r : m) why += std::string(" '--") + r->Long + "'";
        return false;
      }
      const OptionRule& r = *m[0];
      const std::string full = std::string("--") + r.Long;
      std::string value;
      if (eq != std::string::npos) {
        if (!r.Value) {
          why = "option '" + full + "' doesn't allow an argument";
          return false;
        }
        value = a.substr(eq + 1);
      } else if (r.Value) {
        if (i + 1 >= argc) {
          why = "option '" + full + "' requires an argument";
          return false;
        }
        // The next argument is taken whatever it looks like, even "--"; the increment keeps the
        // loop from reading it again.
        value = argv[++i];
      }
      if (!take(r, full, value)) return true;
      continue;
    }
    // A bundle of letters: each a flag, until one that takes the rest (or the next argument).
    for (size_t k = 1; k < a.size(); k++) {
      const OptionRule* r = nullptr;
      for (const OptionRule& o : all)
        if (o.Short && o.Short == a[k]) r = &o;
      if (!r) {
        why = std::string("invalid option -- '") + a[k] + "'";
        return false;
      }
      const std::string name = std::string("-") + r->Short;
      std::string value;
      if (r->Value) {
        if (k + 1 < a.size()) {
          value = a.substr(k + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          why = std::string("option requires an argument -- '") + r->Short + "'";
          return false;
        }
        // Ends the bundle, as its rest was the value: "-gDIR" stops at k = 1 with "DIR".
        k = a.size();
      }
      // An option that ends the options affects only later arguments; letters left in this bundle
      // are still read as flags.
      if (!take(*r, name, value)) return true;
    }
  }
  return true;
}

Arguments ReadArguments(int argc, char** argv, const ArgumentRules& rules, const char* usage) {
  Arguments args;
  std::string why;
  if (!ParseArguments(argc, argv, rules, args, why)) WrongArgument(why);
  if (args.Help || args.Version) {
    if (args.Help)
      std::printf(usage, ProgramName());
    else
      std::printf("%s (Vagapedia) %s\n", ProgramName(), VAGA_VERSION);
    // Flushing first brings a failed write to light, so that ferror can turn it into exit code 1.
    std::fflush(stdout);
    std::exit(std::ferror(stdout) ? 1 : 0);
  }
  return args;
}

[[noreturn]] void WrongArgument(const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ProgramName(), why.c_str(), ProgramName());
  std::exit(2);
}
