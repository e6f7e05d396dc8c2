// The file reader of table_fun: the program's, since the library reads no
// file.
#include "params/table_fun.h"
#include "program/reader.h"

int table_fun::In_table_fun(const char* path, char header_flag, int n_columns, int y_column) {
  FILE* file;
  if (open_input_file(path, &file)) return 1;
  if (header_flag == 'y' && descriptor_shift(file, '$')) {
    printf("message has been sent by%s\n", path);
    fclose(file);
    return 1;
  }
  read_rows(file, n_columns, y_column);
  fclose(file);
  return 0;
}
