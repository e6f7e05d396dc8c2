#include "atomic/cross_sections.h"
