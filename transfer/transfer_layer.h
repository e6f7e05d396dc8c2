// The transfer layer of a run: the radiative transfer in the lines. The
// escape of He I resonance photons through the hydrogen continuum, the
// resonant feedback between the hydrogen Lyman lines, and the radiation
// overheating at Lyman-alpha that the first pass of a feedback run records.
#ifndef KELVARN_TRANSFER_TRANSFER_LAYER_H
#define KELVARN_TRANSFER_TRANSFER_LAYER_H

#include <cstddef>
#include <string>
#include <vector>

#include "params/table_fun.h"
#include "plasma/plasma_layer.h"
#include "transfer/escape_probability.h"
#include "transfer/feedback.h"
#include "transfer/helium_line_escape.h"
#include "transfer/overheating.h"

class transfer_layer : public plasma_layer {
 public:
  using plasma_layer::plasma_layer;

  // --- Escape probabilities (transfer/escape_probability.cpp). gamma:
  // line-centre over continuum opacity; a: damping parameter; p: share of
  // the upper level's decays in this line.

  // The powers of the run's pi that the approximations use.
  pi_powers pi_powers_now() const;
  // Removal probability of a line photon by the hydrogen continuum; the
  // same from what a and p fix (escape_line_of(a, p, pi_powers_now())), to
  // the last bit.
  double P_H(double gamma, double a, double p) const;
  static double P_H(const escape_line& line, double gamma);
  // Each term of P_H on its own, whatever branch p would select.
  double P_W(double a, double gamma) const;
  double P_W1(double a, double gamma, double p) const;
  double P_Ch_G(double p, double a, double gamma) const;

  // --- Removal of He I resonance-line photons by photoionization of neutral
  // hydrogen, as an extra escape rate of the line (s^-1 per upper-level
  // atom) (transfer/helium_line_escape.cpp).

  double A_H_para_heliumI(double z, double x_HeI, double x_HydI) const;
  double A_H_ortho_heliumI(double z, double x_HeI, double x_HydI) const;
  // What the run fixes of each He I line (evaluated once a pass by the
  // march), what a redshift adds, and the removal rate from both and the
  // two fractions, which alone change while a step iterates.
  helium_line_of_run para_heliumI_line_of_run() const;
  helium_line_of_run ortho_heliumI_line_of_run() const;
  helium_line_at_z para_heliumI_line_at(double z, const helium_line_of_run& run) const;
  helium_line_at_z ortho_heliumI_line_at(double z, const helium_line_of_run& run) const;
  static double hydrogen_removal_rate(const helium_line_at_z& line, double x_HeI, double x_HydI);

  // --- Resonant feedback between the hydrogen Lyman lines
  // (transfer/feedback.cpp).

  // ln(overheating) against redshift, loaded from the overheating table's
  // lines as the first pass of a feedback run wrote them; empty until then.
  table_fun ln_HydRO;

  // Loads ln_HydRO from `text`, the lines of the overheating table as the
  // first pass wrote them, number for number as they would be read from the
  // file.
  void Init_HydRO_from_text(const std::string& text) { ln_HydRO.In_table_pairs(text); }

  // Correction of the Lyman-alpha escape rate at the current step.
  double Hydrogen_FeedBack_Correction_var = 0.0;

  // The lines of the run's levels are the same at every step (the constants
  // are fixed): the march keeps them from the first step of a pass on
  // (reset_lyman_lines empties them at its start), up to kept_lines levels.
  std::vector<lyman_line> lines;
  // For each kept line, where in ln_HydRO the search for its arrival redshift
  // ended at the step before (table_fun::line_approx): the arrival redshifts
  // of the next step lie a point or so further on. Emptied with the lines.
  std::vector<std::size_t> arrival_searches;

  // Feedback factor (dimensionless) of the Lyman line from level n at
  // redshift z: 1 minus the overheating where the photons of the line from
  // level n+1 that arrive in it at z were emitted, relative to that at z,
  // from ln_HydRO; 1 above z = 1650 and where the table is silent (0).
  double C_Feedback_fun(int n, double z) const;

  // Correction (dimensionless) of the Lyman-alpha escape rate at redshift z
  // in pass `pass` (from 0): 1 in pass 0 and for
  // Number_of_levels_for_Resonant_Feedback <= 1, else C_Feedback_fun(2, z)
  // plus the Lyman lines from levels 3 to
  // Number_of_levels_for_Resonant_Feedback, each weighted by its Boltzmann
  // population at T_br(z) and its frequency cubed, relative to Lyman-alpha.
  // Reads ln_HydRO and the constants; keeps the constants of each Lyman line
  // it uses for the rest of the pass, and where in ln_HydRO the line's
  // arrival redshift was found, from where the next step's search starts;
  // reset_lyman_lines forgets both, as a pass must do at its start.
  double Hydrogen_FeedBack_Correction(double z, int pass);
  void reset_lyman_lines();

  // Writes Hydrogen_FeedBack_Correction_var = Hydrogen_FeedBack_Correction(z,
  // pass) at the z of the march state.
  void Init_Additional_Kinetic_Coefficients(int pass);

  // --- The radiation overheating at Lyman-alpha (transfer/overheating.cpp)

  // Steady-state photon occupation number at Lyman-alpha from the rates that
  // fill and empty hydrogen n = 2, over the black-body one at the radiation
  // temperature, minus 1 (dimensionless). Evaluated at redshift z with the
  // current abundances x of HydI, HydII and El, and the hydrogen
  // recombination coefficient recomb_HydII (cm^3 s^-1, at the matter
  // temperature) and photoionization rate from n = 2 ion_HydI (s^-1) of the
  // step, as the reaction rates last left them (recomb_HydII_var,
  // ion_HydI_var). Not finite when there is no neutral hydrogen.
  double Hydrogen_radiation_overheating(double z, double recomb_HydII, double ion_HydI) const;
  // The same with the Sobolev line of Lyman-alpha at z,
  // sobolev_line_at(z, lambd_aHydI, 3), already known: the march passes the
  // one of its step.
  double Hydrogen_radiation_overheating(double z, const sobolev_line& lyman_alpha,
                                        double recomb_HydII, double ion_HydI) const;

 private:
  helium_line para_line() const;
  helium_line ortho_line() const;
  helium_line_of_run line_of_run(const helium_line& line) const;
  helium_line_at_z line_at(const helium_line& line, double z, const helium_line_of_run& run) const;
  lyman_line lyman_line_of(long long n) const;
  const std::vector<lyman_line>& lines_through(long long n);
  feedback_at_z feedback_at(double z) const;
};

#endif
