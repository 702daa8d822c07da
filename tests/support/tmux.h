// End-to-end runs of the real programs inside a private tmux server: start a program at a given
// terminal size and TERM, type keys, read the screen (text, or with colour escapes), wait for text
// with a timeout, resize, read the exit code. A Tmux owns its server and kills it when destroyed;
// never share one between tests that run at the same time.
//
// Use:
//   Tmux t(80, 25);                                   // server on a socket of its own, escape-time 0
//   ASSERT_TRUE(t.Start(VAGA_BIN_DIR "/viewer", workDir));         // TERM=tmux-256color
//   ASSERT_TRUE(t.WaitFor("Sistema")) << t.Screen();  // polls capture-pane, 10 s by default
//   t.Keys({"Right", "Down", "Enter"});               // tmux key names; t.Type("text") for text
//   ASSERT_TRUE(t.WaitFor("38;5;227", 10000, true)); // true: capture with -e (colours)
//   t.Resize(80, 50);
//   int code; ASSERT_TRUE(t.WaitExit(code)); EXPECT_EQ(code, 0);
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

struct Tmux {
  Tmux(int cols = 80, int rows = 25);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs `program` (with `args`, each shell-quoted) in `dir` under TERM=term, inside a shell that
  // records its exit code and then stays, so the pane shows what the program left behind.
  // extraEnv: "NAME=value" entries. False when tmux could not start it.
  bool Start(const std::string& program, const std::string& dir,
             const std::string& term = "tmux-256color", const std::vector<std::string>& args = {},
             const std::vector<std::string>& extraEnv = {});
  // Starts the built viewer in dir and passes the splash with a key on each of its two screens,
  // until the menu bar shows. False when a screen did not come (Screen() shows the last capture).
  bool StartViewerPastSplash(const std::string& dir, const std::string& term = "tmux-256color");
  // The same for a viewer started as Start starts a program (an installed one, one run by another
  // user through setpriv, one whose standard error goes to a file through sh -c).
  bool StartPastSplash(const std::string& program, const std::string& dir, const std::vector<std::string>& args = {},
                       const std::vector<std::string>& extraEnv = {});
  // send-keys with tmux key names ("Down", "Enter", "Escape", "C-c", "F1", "a").
  void Keys(std::initializer_list<std::string> keys);
  // send-keys -l: the text typed literally (UTF-8).
  void Type(const std::string& text);
  // capture-pane -p -N, with -e when colours: the visible screen, one line per row.
  std::string Capture(bool colours = false);
  // The rows of a plain capture (1-based index: Row(1) is the top row; "" past the end).
  std::string Row(int row);
  // Polls the capture until it contains text; false after timeoutMs (Screen() then shows it).
  bool WaitFor(const std::string& text, int timeoutMs = 10000, bool colours = false);
  // Polls until the capture no longer contains text.
  bool WaitGone(const std::string& text, int timeoutMs = 10000);
  // Waits until the program has ended and gives its exit code.
  bool WaitExit(int& code, int timeoutMs = 10000);
  void Resize(int cols, int rows);
  // The last capture taken, for failure messages.
  const std::string& Screen() const { return Last; }
  // Runs a tmux command on this server ("display -p '#{pane_width}'"); its output.
  std::string Command(const std::string& args);

  std::string Socket, SocketPath, ExitFile;
  std::string Last;
  bool Ok = false;
};

// The text single-quoted for sh.
std::string ShellQuote(const std::string& s);
// The current directory: each test program runs in a scratch directory of its own.
std::string CurrentDir();
