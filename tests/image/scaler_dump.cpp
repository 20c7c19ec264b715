// Prints the scaling cases of scaler_cases.h; built without optimisation.
#include <cstdio>

#include "tests/image/scaler_cases.h"

int main() {
  std::fputs(scaler_test::all_cases().c_str(), stdout);
  return 0;
}
