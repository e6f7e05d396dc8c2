// The files that appear whole.
#include "driver/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "params/param_files.h"
#include "support/fixtures.h"

// A file shows under its name only once published: until then it is the
// temporary "<name>.partial" (and whatever was under the name stays); after
// it, the temporary is gone. A directory under the name is reported with
// the creation message and the temporary removed.
TEST(OutputFile, AppearsUnderItsNameOnlyWhenPublished) {
  in_scratch_dir dir("publish");
  write_file(dir.path, "table.dat", "an earlier table\n");
  output_file table;
  ASSERT_TRUE(table.create("table.dat", "error of creation of file "));
  table.write_line(1500, 2.5e-5);
  char z_field[table_field_width];
  format_table_field(z_field, 1499.25);
  table.write_line(z_field, -0.0);
  EXPECT_EQ(read_file("table.dat"), "an earlier table\n");
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>{"table.dat.partial"});
  EXPECT_TRUE(table.publish());
  EXPECT_EQ(read_file("table.dat"),
            "1500                2.5e-05             \n"
            "1499.25             -0                  \n");
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>());

  ASSERT_EQ(mkdir("blocked.dat", 0755), 0);
  output_file blocked;
  EXPECT_EQ(stdout_of([&] {
              ASSERT_TRUE(blocked.create("blocked.dat", "error of creation of "));
              blocked.write_line(1, 2);
              EXPECT_FALSE(blocked.publish());
            }),
            "error of creation of blocked.dat\n");
  EXPECT_EQ(temporaries_in(dir.path), std::set<std::string>());
}
