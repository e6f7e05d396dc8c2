// Resonant feedback between the hydrogen Lyman lines, and the end-of-step
// saving of the inhibition coefficients.
#ifndef KELVARN_TRANSFER_FEEDBACK_H
#define KELVARN_TRANSFER_FEEDBACK_H

// Correction of the Lyman-alpha escape rate at the current step.
extern double Hydrogen_FeedBack_Correction_var;

double C_Feedback_fun(int n, double z);
double Hydrogen_FeedBack_Correction(double z, int pass);
int Init_Additional_Kinetic_Coefficients(int pass);
int Save_Inhibition_Coefficients();

#endif
