// A point of a tabulated function: an abscissa, its value and the link to
// the following point.
#ifndef KELVARN_PARAMS_COUPLE_DOUBLE_H
#define KELVARN_PARAMS_COUPLE_DOUBLE_H

class couple_double {
 public:
  double x;             // abscissa
  double y;             // value at x
  couple_double* next;  // following point, or nullptr at the end of the chain

  couple_double() { Init(); }
  void Init() {
    x = 0;
    y = 0;
    next = nullptr;
  }
};

#endif
