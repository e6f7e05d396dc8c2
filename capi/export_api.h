// Included first in every file of the shared library (and of the Python
// module's copy of it), which are compiled with hidden visibility: the
// declarations of the two public headers, seen here first, are the only ones
// with default visibility, so that libkelvarn.so exports its interface and
// nothing else. (capi/kelvarn.map then keeps the C++ standard library's
// template instances the library uses to itself.)
#pragma GCC visibility push(default)
#include "kelvarn/kelvarn.h"
#include "kelvarn/kelvarn.hpp"
#pragma GCC visibility pop
