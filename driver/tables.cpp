#include "driver/tables.h"
