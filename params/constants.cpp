#include "params/constants.h"
