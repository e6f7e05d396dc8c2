// An expansion history of one's own (kelvarn::Expansion): its check and the
// H(z) a run takes from it.
#ifndef KELVARN_PARAMS_EXPANSION_H
#define KELVARN_PARAMS_EXPANSION_H

#include <functional>
#include <vector>

#include "kelvarn/kelvarn.hpp"
#include "params/validation.h"

// Whether `parameters` give an expansion history of their own.
bool has_expansion(const kelvarn::Parameters& parameters);

// H(z) in s^-1 from the given history (in km s^-1 Mpc^-1), `km_Mp` the
// conversion of the run; empty when there is none.
std::function<double(double)> given_expansion_rate(const kelvarn::Parameters& parameters,
                                                   double km_Mp);

// A natural cubic spline of ln H against ln(1 + z) through a table (z
// ascending, H > 0): smooth to the second derivative, so that a table as
// dense as the march's steps reproduces a smooth H(z) to parts in 1e12.
class expansion_table {
 public:
  expansion_table(const std::vector<double>& z, const std::vector<double>& H);
  double operator()(double z) const;  // H at z, in the table's unit

 private:
  std::vector<double> x_, y_, second_;
};

// Refuses (Code::parameter_refused, parameter "expansion") a given history
// that is not a table of at least four points with z ascending and H
// positive and finite, both or neither of table and callable, one that does
// not cover z_end to z_begin, or whose H at z_begin departs from the
// entries' own by more than expansion_consistency (relative).
bool check_expansion(const kelvarn::Parameters& parameters, message_list& messages);

// At z_begin (radiation and matter dominating) a given history must agree
// with the entries' H(z) to this: the few per cent an early dark energy or a
// changed gravity brings are accepted, a table in other units (s^-1, H/H0)
// or of another cosmology is not.
constexpr double expansion_consistency = 0.2;

#endif
