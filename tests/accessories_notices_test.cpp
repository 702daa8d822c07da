// The six notices: geometry and texts in the 25- and 50-row layouts, the about box's joke figure,
// the configuration box's fixed row and beep, the boss siren's sweeps, the network countdown.
#include "ground/cp437.h"
#include "viewer/accessories/notices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/system.h"
#include "tests/support/screenshots.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

namespace {

// Row counts down from the top edge of the box, which is row 0, so one table serves both layouts.
struct Line {
  int Row;
  std::string Text;  // UTF-8
};

// One notice and the picture expected of it. W and H are distances between opposite edges, not
// sizes: the right corner stands in column X + W and the bottom edge in row top + H, so the frame
// is W + 1 columns wide.
struct NoticeCase {
  const char* Name;
  std::function<void()> Show;
  // For the about box this gives 25 / 2 - 1 = 11 in 25 rows and 50 / 2 - 1 = 24 in 50.
  int X, W, RowFromMiddle, H;  // top row = BottomRow / 2 + RowFromMiddle, except FixedTop
  int FixedTop;                // nonzero: the top row whatever the layout
  std::string Title;
  // Kept apart from W because the two can differ: the configuration box has W 65 but centres its
  // lines in 66.
  int Width;                   // the width given to CenterText
  std::vector<Line> Lines;
  bool WaitsForKey;
};

std::vector<NoticeCase> Notices() {
  return {
      {"about", [] { ShowAbout(false); }, 10, 60, -1, 7, 0, " Informazioni sulla Vagapedia ", 60,
       {{2, "Vagapedia 1.0"}, {5, "Archivio Iperonda ancora scollegato"}}, true},
      {"help", ShowHelp, 10, 60, -1, 7, 0, " Aiuto sulla Vagapedia ", 60,
       {{2, "Il Programma è completamente documentato."},
        {4, "Se nonostante tutto non siete capaci ad usarlo,"},
        {5, "sparatevi pure."}},
       true},
      {"do not choose", ShowDoNotChoose, 10, 60, -1, 4, 0, "", 60,
       {{2, "Prego, non selezionate più questa voce."}}, true},
      {"configuration", ShowConfiguration, 8, 65, 0, 11, 10, " Configurazione ", 66,
       {{2, "ERRORE DI SISTEMA !!!"},
        {4, "Questo tipo di calcolatore non ammette"},
        {5, "alcuna procedura di configurazione."},
        {6, "Rivolgersi al proprio rivenditore per"},
        {7, "l'acquisto di un computer ultimo modello."},
        {9, "Comunque c'è l'autoconfigurazione (se funziona)."}},
       true},
      {"boss", ShowBoss, 16, 48, -4, 9, 0, " Hide... ", 48,
       {{2, "Non siamo disposti ad aiutare coloro"},
        {3, "che, come noi, durante le ore di"},
        {4, "lavoro pensano a divertirsi."},
        {6, "Speriamo che la lettera di licenziamento"},
        {7, "sia già in viaggio."}},
       true},
      {"network", ShowNetworkMessage, 8, 64, -1, 8, 0, " Messaggio Iperonda ", 64,
       {{2, "Attendere, prego."},
        {4, "Stiamo aggiornando le voci nella rete Iperonda."},
        {5, "Questa voce è sottoposta a revisione."},
        {6, "Il sistema si metterà in contatto con voi tra 10 secondi. "}},
       false},
  };
}

// Counts screen cells, not bytes: an accented letter such as "è" takes two bytes in UTF-8 but one
// cell on the screen, so size() on the UTF-8 text would centre the line wrongly.
int Utf8Length(const std::string& s) { return static_cast<int>(Utf8AsCp437(s).size()); }

class NoticesTest : public ScreenShotTest {
 protected:
  void Layout(int rows) {
    if (rows == 50) SetLayout50(); else SetColourLayout();
  }
};

// Each notice runs to its end first. Its box is gone by then, so the geometry and texts are
// checked on a screen shot recorded during the run.
TEST_F(NoticesTest, GeometryAndTextsIn25And50Rows) {
  for (int rows : {25, 50}) {
    for (const NoticeCase& c : Notices()) {
      SCOPED_TRACE(std::string(c.Name) + " in " + std::to_string(rows) + " rows");
      Start(9);
      ResetScript();
      Layout(rows);
      // Closing a notice leaves the hint line in this state, so the snapshot has to be taken after
      // the same clearing or the comparison below would fail on that line.
      ClearAnyKeyHint();  // the hint line is cleared to black on black
      ConsoleSnapshot before = TakeSnapshot();
      // The network notice gets a key as well, to show that it leaves it unread.
      Keys({'x'});
      ASSERT_EQ(RunProgram(c.Show), -1);
      EXPECT_TRUE(SameAsSnapshot(before));  // the box and the hint line are gone
      const ScreenShot* shot = nullptr;
      // A notice that waits is pictured at its first key read; the network notice reads none, so
      // the shot at its first pause is used, when the countdown still says 10.
      if (c.WaitsForKey) {
        shot = ShotAtKey(0);
        EXPECT_EQ(KeysLeft(), 0u);
      } else {
        ASSERT_FALSE(PauseShots().empty());
        shot = PauseShots().front();
        EXPECT_EQ(KeysLeft(), 1u);  // reads no key
      }
      ASSERT_TRUE(ShowShot(shot));
      const ColourScheme& s = Shell.Scheme;
      int top = c.FixedTop ? c.FixedTop : s.BottomRow / 2 + c.RowFromMiddle;
      EXPECT_EQ(CharAt(top, c.X), "╒");
      EXPECT_EQ(CharAt(top, c.X + c.W), "╕");
      EXPECT_EQ(CharAt(top + c.H, c.X), "╘");
      EXPECT_EQ(CharAt(top + c.H, c.X + c.W), "╛");
      std::string topEdge = TextAt(top, c.X, c.W + 1);
      if (!c.Title.empty()) {
        EXPECT_NE(topEdge.find(c.Title), std::string::npos) << topEdge;
      } else {
        // With no title the whole edge must be unbroken: W - 1 line characters between the
        // corners. They are appended one by one because "═" is several bytes in UTF-8 and cannot
        // fill a string as a single char.
        EXPECT_EQ(topEdge, "╒" + [&] { std::string e; for (int i = 0; i < c.W - 1; ++i) e += "═"; return e; }() + "╕");
      }
      for (const Line& l : c.Lines) {
        // The division rounds down, so an odd spare cell falls on the right: "Vagapedia 1.0" has
        // 13 characters and starts at 10 + (60 - 13) / 2 = 33.
        int col = c.X + (c.Width - Utf8Length(l.Text)) / 2;
        EXPECT_SCREEN(top + l.Row, col, l.Text);
        EXPECT_TRUE(AttrRun(top + l.Row, col, Utf8Length(l.Text), s.BoxBodyAttr));
      }
      if (c.WaitsForKey) {
        EXPECT_SCREEN(s.BottomRow, 29, "Premere un tasto per uscire.");
      } else {
        EXPECT_EQ(TextAt(s.BottomRow, 29, 28), std::string(28, ' '));
      }
      ShowLive();
    }
  }
}

// The figure is the first draw times 50000, kept in 16 bits, plus the second times 90000, which is
// not cut. The case {1, 2} also fixes the order of the draws: 50000 + 180000 = 230000, while
// swapped draws would give 34464 + 90000 = 124464.
TEST_F(NoticesTest, AboutBoxConnectedShowsTheJokeFigure) {
  SetColourLayout();
  struct Case {
    int32_t R1, R2;
    const char* Count;
  } cases[] = {
      {0, 0, "0"},
      {1, 0, "50000"},
      {2, 0, "34464"},            // 100000 kept in 16 bits
      {1, 2, "230000"},
      {499, 99, "8956320"},       // 24950000 mod 65536 = 46320, plus 8910000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Count);
    Rec.Shots.clear();
    ScriptRandom({c.R1, c.R2, 77});
    Keys({KeyReturn});
    ASSERT_EQ(RunProgram([] { ShowAbout(true); }), -1);
    EXPECT_EQ(Random(100), 77);  // exactly two draws were taken
    // The script is not reset between cases, so the key just read is the one before NextKey, not
    // key 0.
    ASSERT_TRUE(ShowKey(Rec.NextKey - 1));
    std::string line = std::string("Pagine presenti nell'archivio Iperonda: ") + c.Count;
    int top = 11;
    EXPECT_SCREEN(top + 5, 10 + (60 - static_cast<int>(line.size())) / 2, line);
    EXPECT_EQ(TextAt(top + 5, 11, 59).find("scollegato"), std::string::npos);
    ShowLive();
  }
}

// The scripted number must still be the next one out, so a single draw by the disconnected box
// would fail this.
TEST_F(NoticesTest, AboutBoxDisconnectedDrawsNothing) {
  SetColourLayout();
  ScriptRandom({42});
  Keys({'x'});
  ASSERT_EQ(RunProgram([] { ShowAbout(false); }), -1);
  EXPECT_EQ(Random(100), 42);
}

TEST_F(NoticesTest, PageCountStaysWithinItsBound) {
  SetColourLayout();
  int64_t bound = 0;
  // The largest wrapped product does not come from the largest draw (499 gives 46320, 1 gives
  // 50000), so all 500 values are tried.
  for (int64_t r1 = 0; r1 < 500; ++r1) bound = std::max(bound, (r1 * 50000) % 65536);
  bound += 99 * 90000;
  // A fixed seed repeats the same draws on each run, so the check on the largest figure cannot
  // fail by chance.
  SeedRandom(12345);
  int64_t largest = 0;
  for (int i = 0; i < 300; ++i) {
    Rec.Shots.clear();
    Keys({'x'});
    ASSERT_EQ(RunProgram([] { ShowAbout(true); }), -1);
    ASSERT_TRUE(ShowKey(Rec.NextKey - 1));
    std::string row = TextAt(16, 11, 59);
    size_t colon = row.find(": ");
    ASSERT_NE(colon, std::string::npos) << row;
    // Skips the colon and the blank; stoll then stops at the blanks after the digits.
    int64_t n = std::stoll(row.substr(colon + 2));
    EXPECT_GE(n, 0);
    EXPECT_LE(n, bound);
    largest = std::max(largest, n);
    ShowLive();
  }
  // Only a second draw of 55 or more can pass this: 54 * 90000 plus a 16-bit remainder stays below
  // 5000000.
  EXPECT_GT(largest, 5000000);  // the draws do vary
}

TEST_F(NoticesTest, ConfigurationBoxSitsAtRow10InEveryLayoutAndBeeps) {
  struct Layout {
    int Adapter;
    void (*Set)();
    int Rows;
  } layouts[] = {{9, SetMonoLayout, 25}, {9, SetColourLayout, 25}, {3, SetLayout43, 43},
                 {9, SetLayout50, 50}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.Rows);
    Start(l.Adapter);
    l.Set();
    // Emptied after the start and the layout change, so that only tones from the box itself are
    // counted.
    Rec.Tones.clear();
    Rec.Shots.clear();
    Keys({KeyEsc});
    ASSERT_EQ(RunProgram(ShowConfiguration), -1);
    ASSERT_TRUE(ShowKey(Rec.NextKey - 1));
    EXPECT_EQ(Console.Screen.Rows, l.Rows);
    EXPECT_EQ(CharAt(10, 8), "╒");
    EXPECT_EQ(CharAt(21, 73), "╛");
    EXPECT_SCREEN(12, 8 + (66 - 21) / 2, "ERRORE DI SISTEMA !!!");
    ShowLive();
    // The beep is two events: 440 Hz on, then 0 Hz, which is silence, 10 ms later.
    ASSERT_EQ(Rec.Tones.size(), 2u);
    EXPECT_EQ(Rec.Tones[0].Hz, 440);
    EXPECT_EQ(Rec.Tones[1].Hz, 0);
    EXPECT_EQ(Rec.Tones[1].AtMs - Rec.Tones[0].AtMs, 10);
  }
}

TEST_F(NoticesTest, AnyKeyClosesTheKeyWaitingNotices) {
  SetColourLayout();
  for (uint16_t key : {KeyReturn, KeyEsc, KeySpace, KeyOfChar('q'), KeyF1}) {
    // The plus turns the lambda into a plain function pointer, so that the list has one element
    // type. The boss and network notices are left to their own tests, as one answers a key only
    // after a sweep and the other reads none.
    for (auto show : {+[] { ShowAbout(false); }, ShowHelp, ShowDoNotChoose, ShowConfiguration}) {
      ClearAnyKeyHint();  // the hint line is cleared to black on black
      ConsoleSnapshot before = TakeSnapshot();
      // The 'z' must survive each run, which shows that closing takes one key and no more.
      Keys({key, 'z'});
      ASSERT_EQ(RunProgram(show), -1);
      EXPECT_TRUE(SameAsSnapshot(before));
      EXPECT_EQ(KeysLeft(), 1u);
      // An extended key leaves its scan code pending for the next reader.
      if ((key & 0xFF) == 0) {
        EXPECT_EQ(GetKey(), key >> 8);
      }
      EXPECT_EQ(GetKey(), 'z');
    }
  }
}

// A click closes the notices that wait for any key, as a key does; a wheel turn does not.
TEST_F(NoticesTest, AClickClosesTheKeyWaitingNoticesTheWheelDoesNot) {
  SetColourLayout();
  for (auto show : {+[] { ShowAbout(false); }, ShowHelp, ShowDoNotChoose, ShowConfiguration}) {
    ClearAnyKeyHint();
    ConsoleSnapshot before = TakeSnapshot();
    // Only the "z" may be left afterwards, so the wheel turn has to be consumed too, though it
    // does not close the box.
    ActionRun byMouse = RunAction(Rec, {}, {WheelDown(), Click(14, 40)}, {"z"}, show);
    ActionRun byKey = RunAction(Rec, {}, {"q"}, {"z"}, show);
    EXPECT_TRUE(SameRuns(byMouse, byKey));
    EXPECT_EQ(byMouse.Code, -1);
    EXPECT_EQ(byMouse.KeysLeft, 1u);
    EXPECT_TRUE(SameAsSnapshot(before));
  }
}

// One sweep: 1501 steps up (500..2000 Hz), 1501 down, each a 1 ms pause then the tone.
constexpr int SweepMs = 3002;

// Checks the number of sweeps for a key arriving at various moments, then the pitch and time of
// the tones at the ends and turning point of each sweep.
TEST_F(NoticesTest, BossSirenSweepsUntilAKeyIsWaitingAfterASweep) {
  SetColourLayout();
  struct Case {
    int KeyAfterMs;
    int Sweeps;
  } cases[] = {{0, 1}, {1500, 1}, {SweepMs, 1}, {SweepMs + 1, 2}, {7000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.KeyAfterMs);
    Start(9);
    ResetScript();
    SetColourLayout();
    ClearAnyKeyHint();
    ConsoleSnapshot before = TakeSnapshot();
    const int64_t t0 = Rec.ClockMs;
    Keys({WaitMs(c.KeyAfterMs), 'x'});
    ASSERT_EQ(RunProgram(ShowBoss), -1);
    EXPECT_TRUE(SameAsSnapshot(before));
    EXPECT_EQ(KeysLeft(), 0u);  // the key that stopped the siren also closed the box
    const std::vector<ToneEvent>& t = Rec.Tones;
    // 3002 tones for each sweep and one closing event for silence: three sweeps make 9007.
    ASSERT_EQ(t.size(), static_cast<size_t>(c.Sweeps * 3002 + 1));
    for (int s = 0; s < c.Sweeps; ++s) {
      size_t base = static_cast<size_t>(s) * 3002;
      int64_t start = t0 + static_cast<int64_t>(s) * SweepMs;
      EXPECT_EQ(t[base].Hz, 500);
      EXPECT_EQ(t[base].AtMs, start + 1);
      EXPECT_EQ(t[base + 1500].Hz, 2000);
      EXPECT_EQ(t[base + 1500].AtMs, start + 1501);
      // The top pitch sounds twice, as the last step up and the first step down. The bottom pitch
      // likewise repeats where one sweep meets the next, which is why a step of 0 is allowed
      // below.
      EXPECT_EQ(t[base + 1501].Hz, 2000);
      EXPECT_EQ(t[base + 1501].AtMs, start + 1502);
      EXPECT_EQ(t[base + 3001].Hz, 500);
      EXPECT_EQ(t[base + 3001].AtMs, start + SweepMs);
    }
    // Stops short of the last event, whose drop from 500 to 0 Hz is the silence and not a step of
    // the sweep.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
      int step = t[i].Hz - t[i - 1].Hz;
      ASSERT_TRUE(step == 1 || step == -1 || step == 0) << i;
    }
    EXPECT_EQ(t.back().Hz, 0);
    // Silence comes in the same millisecond as the last tone, with no further pause.
    EXPECT_EQ(t.back().AtMs, t0 + c.Sweeps * SweepMs);
  }
}

// The siren goes on through wheel turns (dropped at the end of a sweep) and stops at the end of
// the sweep in which a click came, which also closes the box: as a key arriving then would.
TEST_F(NoticesTest, BossSirenStopsForAClickNotForTheWheel) {
  SetColourLayout();
  ClearAnyKeyHint();
  ConsoleSnapshot before = TakeSnapshot();
  // The runs can match only if the click and the key both fall in the second sweep, between 3002
  // and 6004 ms; the key comes at 4000.
  ActionRun byMouse =
      RunAction(Rec, {}, {WaitMs(1000), WheelUp(), WaitMs(1000), Click(3, 3)}, {"z"}, ShowBoss);
  const int64_t mouseMs = Rec.ClockMs;
  ActionRun byKey = RunAction(Rec, {}, {WaitMs(4000), "x"}, {"z"}, ShowBoss);
  EXPECT_TRUE(SameRuns(byMouse, byKey));
  EXPECT_EQ(byMouse.Tones.size(), static_cast<size_t>(2 * 3002 + 1));  // two sweeps, then off
  EXPECT_EQ(byMouse.KeysLeft, 1u);
  // The clock runs on from the mouse run, so the length of the key run is taken as a difference.
  EXPECT_EQ(Rec.ClockMs - mouseMs, 2 * SweepMs);
  EXPECT_TRUE(SameAsSnapshot(before));
}

TEST_F(NoticesTest, NetworkCountdownRunsTenSecondsAndLeavesKeysAlone) {
  SetColourLayout();
  // The keys arrive in the middle of the countdown, and the extended key counts as one, which
  // makes three left at the end.
  Keys({WaitMs(2500), "ab", KeyDown});
  ConsoleSnapshot before = TakeSnapshot();
  ASSERT_EQ(RunProgram(ShowNetworkMessage), -1);
  EXPECT_TRUE(SameAsSnapshot(before));
  EXPECT_EQ(Rec.ClockMs, 10000);
  EXPECT_EQ(KeysLeft(), 3u);
  // The countdown pauses once a second, so the shots show the numbers 10 down to 1 in order.
  std::vector<const ScreenShot*> shots = PauseShots();
  ASSERT_EQ(shots.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shots[i]->AtMs, i * 1000);
    EXPECT_EQ(shots[i]->PauseMs, 1000);
    ASSERT_TRUE(ShowShot(shots[i]));
    std::string line = "Il sistema si metterà in contatto con voi tra " + std::to_string(10 - i) +
                       " secondi. ";
    // Row 17 is top row 11 plus 6. The line starts in column 11 for both 58 and 57 characters, so
    // from 9 on its trailing blank falls in column 67, where the full stop stood while the number
    // was 10.
    EXPECT_SCREEN(17, 8 + (64 - Utf8Length(line)) / 2, line);
    ShowLive();
  }
  EXPECT_EQ(GetKey(), 'a');  // the keys typed meanwhile are there for the next reader
}

}  // namespace
