#include "chip/modEditDialogSubs.h"

#include <climits>

#include "chip/ExactRatio.h"

double CalcPhaseDeg(double POW) { return (360.0 / kPOWModulus) * POW; }

int CalcPOW(double deg) {
  const auto w = RatioHalfEven(deg, kPOWModulus, 360.0);
  if (!w) return 0;  // not a finite angle
  if (*w > INT_MAX) return INT_MAX;
  if (*w < INT_MIN) return INT_MIN;
  return static_cast<int>(*w);
}
