// The viewer's main program: start-up, the menu loop with its command dispatch, and shutdown.
// `Viewer` holds the program-wide state of the loop; the menu itself is `MainMenu` (shell), the
// archive and `Connected` belong to the browser. main() only creates the terminal backend; tests
// drive RunViewer with a headless one.
// Callers must not call RunViewer twice in one process without the end handler unwinding.
#pragma once
#include <cstdint>
#include <string>

#include "console/backend.h"
#include "ground/arguments.h"

struct ViewerState {
  int32_t MenuCode = 0;  // the code of the last MenuRun
  uint8_t MenuKey = 0;   // the key that ended it: CharReturn or CharEsc (console/keys.h)
};
extern ViewerState Viewer;
// No menu run yet.
void ResetViewer();

// What the command line asks for: `vagapedia [-g|--guide DIR] [TITLE]` or `vagapedia [-g|--guide
// DIR] --search WORDS`, the command-line words of each joined by one blank each, typographic
// quotes, dashes and the ellipsis read plain (FoldTypographic): the title in code page 437, the
// search's words in UTF-8 (the search reads them). Neither: the menu.
// --print: the entry (or the search's titles) as text on standard output, also on a terminal.
// --complete PREFIX (left out of the usage, for the shell's completion): the stored titles that
// begin with PREFIX, read as a title is (CP437 in Prefix), blanks kept.
struct ViewerArguments {
  std::string Guide;  // the folder of --guide, empty when not given
  std::string Title;
  bool Search = false;
  std::string Words;
  bool Print = false;
  bool Complete = false;
  std::string Prefix;
  bool PrefixHeld = true;  // false: PREFIX holds a character code page 437 lacks (no title begins so)
};
// Text of the command line (UTF-8) as the viewer reads a title: typographic characters plain
// (FoldTypographic), into code page 437. False with the reason when it holds a character code page
// 437 lacks or is not UTF-8.
bool ReadCommandLineText(const std::string& utf8, std::string& cp437, std::string& why);
// The viewer's options, for ParseArguments or ReadArguments (ground/arguments.h).
enum ViewerOption { ViewerGuide, ViewerSearch, ViewerPrint, ViewerComplete };
extern const ArgumentRules ViewerRules;
// Reads what ViewerRules parsed. False with the reason in why (an empty DIR, no WORDS, both a title
// and a search, --complete with either, a title that code page 437 cannot hold, an empty one or one
// over 75 characters).
bool ReadViewerArguments(const Arguments& given, ViewerArguments& args, std::string& why);

// The stored titles that --complete prints at most.
constexpr size_t CompletionTitles = 200;
// The program without the screen (standard output not a terminal, --print, --complete), in the
// guide's folder already entered: prints the entry of args.Title (exit 0, or 1 with "no entry for"
// on standard error), the search's titles (0, 1, 2 as the dump's search) or the completion's
// titles (0); a guide that cannot be read ends 2, and so does a call without a title or a search
// (a usage line on standard error). Touches neither the terminal nor the speaker.
[[noreturn]] void RunWithoutScreen(const ViewerArguments& args);

// The start-up steps in order: console and menu layers, engine state, random seed, splash (which
// installs the first layout), Connected false, the main menu. Stops with exit code 1 and a message
// when the menu runs out of memory. splash false: the first layout is installed without the
// splash, from the adapter the splash would have found.
void StartViewer(Backend* out, bool splash = true);
// Runs the command of a menu code (its low 16 bits); codes without a command do nothing.
void RunMenuCommand(int32_t code);
// Shows the menu and runs the chosen commands until a code of 999 comes back.
void RunMainLoop();
// Closes the archive when connected, gives an EGA or VGA its standard font back, clears the
// screen and ends the program with exit code 0.
[[noreturn]] void ShutDownViewer();
// The whole program over the given backend; never returns. With a title or a search the splash is
// skipped, the archive connected and the entry (or the search's results) shown before the menu.
[[noreturn]] void RunViewer(Backend* out, const ViewerArguments& args = {});
