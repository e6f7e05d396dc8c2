#include "driver/march.h"
