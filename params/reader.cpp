#include "params/reader.h"
