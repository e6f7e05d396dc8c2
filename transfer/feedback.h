// Resonant feedback between the hydrogen Lyman lines.
#ifndef KELVARN_TRANSFER_FEEDBACK_H
#define KELVARN_TRANSFER_FEEDBACK_H

// Correction of the Lyman-alpha escape rate at the current step.
extern double Hydrogen_FeedBack_Correction_var;

double C_Feedback_fun(int n, double z);
// Keeps the constants of each Lyman line it uses for the rest of the pass;
// reset_lyman_lines forgets them, as a pass must do at its start.
double Hydrogen_FeedBack_Correction(double z, int pass);
void reset_lyman_lines();
int Init_Additional_Kinetic_Coefficients(int pass);

#endif
