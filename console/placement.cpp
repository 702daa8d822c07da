// The centring of the text screen on the terminal.
#include "console/placement.h"

#include <algorithm>

#include "console/screen.h"

ScreenOrigin CentredOrigin(int termRows, int termCols, int screenRows) {
  return {std::max(0, (termRows - screenRows) / 2), std::max(0, (termCols - ScreenCols) / 2)};
}
