#include "plasma/matter_temperature.h"
