// The radiation-overheating table as the second pass of a feedback run uses
// it: the lines of "Hyd_Rad_Overheat.dat" as the first pass wrote them
// (driver/tables.h), loaded as a tabulated function for the resonant-feedback
// correction.
#ifndef KELVARN_PARAMS_OVERHEATING_TABLE_H
#define KELVARN_PARAMS_OVERHEATING_TABLE_H

#include <string>

#include "params/table_fun.h"

// ln(overheating) against redshift, loaded from the overheating table's
// lines; empty until they are loaded.
extern table_fun ln_HydRO;

constexpr const char* overheating_file_name = "Hyd_Rad_Overheat.dat";

// Loads ln_HydRO from "Hyd_Rad_Overheat.dat" in the current directory.
// Returns the result of In_table_fun: 0 when read, 1 when the file could not
// be opened (message printed; ln_HydRO is then unchanged).
int Init_HydRO();

// Loads ln_HydRO from `text`, the lines of the table as the first pass
// wrote them, number for number as Init_HydRO would read them from the file.
void Init_HydRO_from_text(const std::string& text);

// Empties ln_HydRO, as it is at program start.
void reset_overheating_table();

#endif
