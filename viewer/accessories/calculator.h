// The calculator accessory (menu code 4). Its memory lives for the whole run.
#pragma once

void RunCalculator();
