// kelvarn: the recombination history of hydrogen and helium. Reads its five
// parameter files from the current directory and writes its tables there.
#include "driver/run.h"

int main() { return run_kelvarn(); }
