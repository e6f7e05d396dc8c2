// The radiation overheating at Lyman-alpha: written by the first pass to
// "Hyd_Rad_Overheat.dat" and read back by the second as a tabulated function
// for the resonant-feedback correction.
#ifndef KELVARN_PARAMS_OVERHEATING_H
#define KELVARN_PARAMS_OVERHEATING_H

#include "params/table_fun.h"

class output_file;

// ln(overheating) against redshift, loaded from "Hyd_Rad_Overheat.dat".
extern table_fun ln_HydRO;

constexpr const char* overheating_file_name = "Hyd_Rad_Overheat.dat";

// Printed before the name when the table cannot be created.
constexpr const char* overheating_creation_message = "error of creation of ";

// True once the first pass of this run has created "Hyd_Rad_Overheat.dat",
// written it completely and put it under its name; a later pass loads the
// table only then, and otherwise runs with every feedback factor 1.
extern bool overheating_table_complete;

// Redshift at and below which the first pass records the overheating.
constexpr double overheating_z_max = 2000;

// Loads ln_HydRO from "Hyd_Rad_Overheat.dat". Result of In_table_fun.
int Init_HydRO();

// Steady-state photon occupation number at Lyman-alpha from the rates that
// fill and empty hydrogen n = 2, over the black-body one, minus 1.
double Hydrogen_radiation_overheating(double z);

// Writes the line "z ln(overheating)" ("%-20.8g" each) of the current step
// to `table` when z <= 2000 and the logarithm is finite. Returns 0.
int Out_of_Hydrogen_radiation_overheating_ln(output_file& table);

#endif
