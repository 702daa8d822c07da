// The start-up splash: two screens of triplex text on the graphics screen, one key wait each.
// Whether graphics came up is not asked: every step runs, and without graphics nothing shows.
#include "viewer/splash.h"

#include "console/console.h"
#include "console/graphics.h"
#include "console/window.h"
#include "ground/program.h"
#include "viewer/shell/boxes.h"
#include "viewer/shell/layout.h"

const char* const SplashMotto[2] = {
    "Calma, viaggiatore:",
    "ci penso io",
};

// A space or the closing quote must follow each \x escape, because a hex digit there would be read
// as part of the character code.
const char* const SplashParagraph[6] = {
    "La Vagapedia \x8A la guida pi\x97 comprata della galassia,",
    "e non perch\x82 sia esatta: anzi, sbaglia di gusto.",
    "Piace perch\x82 costa poco, pesa meno d'un panino al tonno",
    "e se tutto va storto, ha sempre la risposta pronta.",
    "Di solito la risposta \x8A sbagliata, ma \x8A data con tale",
    "calma che il viaggiatore si sente gi\x85 pi\x97 sereno.",
};

uint8_t SplashColour(int16_t adapter) { return HasMonochromeGraphics(adapter) ? 15 : 2; }

namespace {

void RegisterSplashDrivers() {
  if (RegisterGraphicsDriver(HerculesDriver) < 0 || RegisterGraphicsDriver(CgaDriver) < 0 ||
      RegisterGraphicsDriver(EgaVgaDriver) < 0)
    FailProgram(1, "cannot register the graphics drivers");
}

}  // namespace

void ShowSplash() {
  RegisterSplashDrivers();
  const int triplex = RegisterGraphicsFont(TriplexFont);
  if (triplex < 0) FailProgram(1, "cannot register the triplex font");

  int16_t mode = 0;
  // Asks InitGraph to detect the adapter and store it here by reference; SplashColour and
  // SetInitialLayout below both depend on the result.
  Console.Adapter = GraphicsDetect;
  InitGraph(Console.Adapter, mode, "");
  SetTextStyle(triplex, HorizDir, 6);
  SetTextJustify(HorizCentre, VertBottom);
  SetColour(SplashColour(Console.Adapter));

  // With maxY = 479 the motto lines sit at y = 159 and 318, and the paragraph lines run from 68 to
  // 408 in steps of 68.
  const int maxX = GetMaxX(), maxY = GetMaxY();
  OutTextXY(maxX / 2, maxY / 3, SplashMotto[0]);
  OutTextXY(maxX / 2, 2 * (maxY / 3), SplashMotto[1]);
  WaitAnyKey();

  ClearDevice();
  // Only the size changes; the centring and colour set for the motto still apply.
  SetTextStyle(triplex, HorizDir, 3);
  for (int k = 1; k <= 6; k++) OutTextXY(maxX / 2, k * (maxY / 7), SplashParagraph[k - 1]);
  WaitAnyKey();

  // Graphics must be left first, since the layout sets a text font and the clearing works on the
  // text screen.
  CloseGraph();
  SetInitialLayout();
  ClearTextWindow();
}

void SkipSplash() {
  RegisterSplashDrivers();
  int16_t mode = 0;
  Console.Adapter = GraphicsDetect;
  // Finds the adapter without entering graphics mode, so there is nothing to close and no font to
  // register.
  DetectGraph(Console.Adapter, mode);
  SetInitialLayout();
  ClearTextWindow();
}
