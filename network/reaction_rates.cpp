#include "network/reaction_rates.h"
