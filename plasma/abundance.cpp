#include "plasma/abundance.h"
