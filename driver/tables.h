// The seven result tables: the five species, the free electrons and the
// matter temperature.
#ifndef KELVARN_DRIVER_TABLES_H
#define KELVARN_DRIVER_TABLES_H

#include <cstdio>

// "T_matter.dat": z and the converged matter temperature of the step (K), or
// nullptr when it could not be created.
extern FILE* T_matter_stream;

// Creates "T_matter.dat" (the species tables are created with their records).
void create_T_matter_table();

// Writes a line to every table when j is a multiple of number_of_info_points.
void streams_out_data(int j);

// Closes the seven tables, "T_matter.dat" first, then el.dat and the species
// in reverse chain order. False when one of them was not created or not
// written completely.
bool close_tables();

#endif
