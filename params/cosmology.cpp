#include "params/cosmology.h"
