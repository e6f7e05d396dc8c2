// The seven result tables (the five species, the free electrons and the
// matter temperature) and the lines of the radiation-overheating table.
#ifndef KELVARN_DRIVER_TABLES_H
#define KELVARN_DRIVER_TABLES_H

#include "atomic/escape_rates.h"

class output_file;

// Name of the matter-temperature table.
constexpr const char* T_matter_file_name = "T_matter.dat";

// Creates the temporaries of the seven tables in the order "HydI.dat",
// "HydII.dat", "HeI.dat", "HeII.dat", "HeIII.dat", "el.dat",
// "T_matter.dat"; one that cannot be created is reported ("error of creation
// of file <name>\n") and takes no lines. Returns 0 when all seven were
// created, else 1.
int create_tables();

// Writes a line to every table when j is a multiple of number_of_info_points:
// the redshift z and the table's value at the step, "%-20.8g" each.
void streams_out_data(int j);

// Publishes the seven tables under their own names, "T_matter.dat" first,
// then "el.dat" and the species in reverse chain order. 0 when all seven
// were created, written completely and renamed; 1 when one of them was not
// (each reported).
int publish_tables();

// Printed before the name when "Hyd_Rad_Overheat.dat" cannot be created.
constexpr const char* overheating_creation_message = "error of creation of ";

// True once the first pass of this run has created "Hyd_Rad_Overheat.dat",
// written it completely and put it under its name; a later pass loads the
// table only then, and otherwise runs with every feedback factor 1.
extern bool overheating_table_complete;

// Redshift at and below which the first pass records the overheating.
constexpr double overheating_z_max = 2000;

// Writes the line "z ln(overheating)" ("%-20.8g" each) of the current step
// (z of the march state, Hydrogen_radiation_overheating with the Sobolev
// line of Lyman-alpha at z, `lyman_alpha`, and the rates recomb_HydII_var
// and ion_HydI_var) to `table` when z <= 2000 and the logarithm is finite.
void Out_of_Hydrogen_radiation_overheating_ln(output_file& table, const sobolev_line& lyman_alpha);

#endif
