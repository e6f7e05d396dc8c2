#include "params/overheating.h"
