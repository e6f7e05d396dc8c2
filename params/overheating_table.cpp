/*
 * Keeps one global overheating table, loaded from file or text, emptied on reset.
 */
#include "params/overheating_table.h"

table_fun ln_HydRO;

int Init_HydRO() { return ln_HydRO.In_table_fun(overheating_file_name, 'n', 2, 2); }

void Init_HydRO_from_text(const std::string& text) { ln_HydRO.In_table_text(text, 2, 2); }

void reset_overheating_table() { ln_HydRO.clear(); }
