#include "params/run_control.h"
