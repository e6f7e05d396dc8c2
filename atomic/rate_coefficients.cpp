#include "atomic/rate_coefficients.h"
