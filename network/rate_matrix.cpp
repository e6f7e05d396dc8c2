#include "network/rate_matrix.h"
