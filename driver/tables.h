// The seven result tables: the five species, the free electrons and the
// matter temperature.
#ifndef KELVARN_DRIVER_TABLES_H
#define KELVARN_DRIVER_TABLES_H

// Name of the matter-temperature table.
constexpr const char* T_matter_file_name = "T_matter.dat";

// Creates the temporaries of the seven tables in the order "HydI.dat",
// "HydII.dat", "HeI.dat", "HeII.dat", "HeIII.dat", "el.dat",
// "T_matter.dat"; one that cannot be created is reported ("error of creation
// of file <name>\n") and takes no lines. Returns true when all seven were
// created.
bool create_tables();

// Writes a line to every table when j is a multiple of number_of_info_points:
// the redshift z and the table's value at the step, "%-20.8g" each.
void streams_out_data(int j);

// Publishes the seven tables under their own names, "T_matter.dat" first,
// then "el.dat" and the species in reverse chain order. False when one of
// them was not created, not written completely or not renamed (each
// reported).
bool publish_tables();

#endif
