#include "transfer/escape_probability.h"
