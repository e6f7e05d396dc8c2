// Resonant feedback between the hydrogen Lyman lines.
#ifndef KELVARN_TRANSFER_FEEDBACK_H
#define KELVARN_TRANSFER_FEEDBACK_H

// Correction of the Lyman-alpha escape rate at the current step.
extern double Hydrogen_FeedBack_Correction_var;

// Feedback factor (dimensionless) of the Lyman line from level n at
// redshift z: 1 minus the overheating where the photons of the line from
// level n+1 that arrive in it at z were emitted, relative to that at z,
// from ln_HydRO; 1 above z = 1650 and where the table is silent (0).
double C_Feedback_fun(int n, double z);

// Correction (dimensionless) of the Lyman-alpha escape rate at redshift z in
// pass `pass` (from 0): 1 in pass 0 and for Number_of_levels_for_Resonant_Feedback
// <= 1, else C_Feedback_fun(2, z) plus the Lyman lines from levels 3 to
// Number_of_levels_for_Resonant_Feedback, each weighted by its Boltzmann
// population at T_br(z) and its frequency cubed, relative to Lyman-alpha.
// Reads ln_HydRO and the constants; keeps the constants of each Lyman line
// it uses for the rest of the pass, and where in ln_HydRO the line's arrival
// redshift was found, from where the next step's search starts;
// reset_lyman_lines forgets both, as a pass must do at its start.
double Hydrogen_FeedBack_Correction(double z, int pass);
void reset_lyman_lines();

// Writes Hydrogen_FeedBack_Correction_var = Hydrogen_FeedBack_Correction(z,
// pass) at the z of the march state.
void Init_Additional_Kinetic_Coefficients(int pass);

// Sets Hydrogen_FeedBack_Correction_var back to 0 and forgets the Lyman
// lines, as at program start.
void reset_feedback();

#endif
