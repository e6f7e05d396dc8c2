// The six result tables.
#ifndef KELVARN_DRIVER_TABLES_H
#define KELVARN_DRIVER_TABLES_H

// Writes a line to every table when j is a multiple of number_of_info_points.
void streams_out_data(int j);

// Closes the six tables, el.dat first. False when one of them was not
// created or not written completely.
bool close_tables();

#endif
