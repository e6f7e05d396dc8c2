#include "atomic/level_data.h"
