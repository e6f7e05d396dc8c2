#include "plasma/species.h"
