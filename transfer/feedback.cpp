#include "transfer/feedback.h"
