#include "transfer/helium_line_escape.h"
