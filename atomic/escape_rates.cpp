#include "atomic/escape_rates.h"
