// The calculator accessory (menu code 4): a pocket-calculator face on which every operation yields
// 42. It owns its box while it runs and closes it before it returns; only `Calculator.Memory`
// outlives it, for the whole run. Callers must not run it without a layout in force (it places its
// box from Shell.Scheme.BottomRow).
#pragma once

struct CalculatorState {
  double Memory = 0.0;  // set by M+ / M- (to 42) and MC (to 0); MR before any of them gives 0
};
extern CalculatorState Calculator;
// Back to the start state: the memory 0.
void ResetCalculator();

void RunCalculator();
