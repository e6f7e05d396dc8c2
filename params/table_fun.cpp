#include "params/table_fun.h"
