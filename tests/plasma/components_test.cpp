// The species records, the electron record and their chain.
#include "plasma/components.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "params/cosmology.h"
#include "params/march_state.h"
#include "support/fixtures.h"

class species_fixture : public run_fixture {
 public:
  struct expected_record {
    const char* name;
    comp_of_plasm* record;
    int index;
    double x;
    double charge;
    const char* table;
  };

  // Listed in chain order, with index equal to position. HydII alone starts with abundance 1. The
  // table keeps addresses, so a test sees the records as they are when it reads them.
  const std::vector<expected_record> records = {
      {"HydI", &HydI, 0, 0, 0, "HydI.dat"},    {"HydII", &HydII, 1, 1, 1, "HydII.dat"},
      {"HeI", &HeI, 2, 0, 0, "HeI.dat"},       {"HeII", &HeII, 3, 0, 1, "HeII.dat"},
      {"HeIII", &HeIII, 4, 0, 2, "HeIII.dat"},
  };
};

class Species : public species_fixture {};

TEST_F(Species, StateAtProgramStart) {
  for (const expected_record& expected : records) {
    SCOPED_TRACE(expected.name);
    const comp_of_plasm& r = *expected.record;
    EXPECT_EQ(r.index, expected.index);
    EXPECT_EQ(r.charge, expected.charge);
    EXPECT_EQ(r.x, expected.x);
    EXPECT_EQ(r.x_, expected.x);
    EXPECT_EQ(r.x0, expected.x);
    EXPECT_EQ(r.xi, 1e8);
    EXPECT_EQ(r.N, expected.x * setup.N0_nuclear);  // the density today
    EXPECT_STREQ(r.file_name, expected.table);
  }
  EXPECT_EQ(El.x, 1.0);
  // Unlike the species, whose x and x_ start equal, the electron record starts with x at 1 and x_
  // at 0.
  EXPECT_EQ(El.x_, 0);
  EXPECT_EQ(El.N, setup.N0_e);
  EXPECT_STREQ(El.file_name, "el.dat");
  EXPECT_EQ(first_comp, &HydI);
}

TEST_F(Species, ChainRunsFromNeutralHydrogenToDoublyIonizedHelium) {
  // Sets the links that both walks below follow.
  Set_pointers();
  std::vector<comp_of_plasm*> forward, backward;
  // The limit of 10 ends the walk if the links form a loop; the list then differs from the five
  // expected records and the test fails instead of hanging.
  for (comp_of_plasm* r = first_comp; r && forward.size() < 10; r = r->next) forward.push_back(r);
  for (comp_of_plasm* r = &HeIII; r && backward.size() < 10; r = r->prev) backward.push_back(r);
  const std::vector<comp_of_plasm*> order = {&HydI, &HydII, &HeI, &HeII, &HeIII};
  EXPECT_EQ(forward, order);
  EXPECT_EQ(backward, std::vector<comp_of_plasm*>(order.rbegin(), order.rend()));
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k]->index, static_cast<int>(k));
  // The fixed list of the sweeps is the chain, and its positions are the indices.
  std::vector<comp_of_plasm*> sweep;
  for (int k = 0; k < n_species; ++k) sweep.push_back(&species(k));
  EXPECT_EQ(sweep, order);
  // index_of must undo species(k): position 3 gives HeII, and HeII gives 3 again.
  for (comp_of_plasm* r : order) EXPECT_EQ(index_of(*r), r->index);
}

TEST_F(Species, ReinitialisationResetsTheAbundancesOnly) {
  Set_pointers();
  // A redshift other than 0 shows that the density is recomputed for the current z: 0.25 * 1001^3
  // = 250750750.25 times today's nuclear density.
  z = 1000;
  // Four different values, none equal to the new 0.25, so a field that is not reset shows up.
  HeII.x = 0.3;
  HeII.x_ = 0.4;
  HeII.xi = 0.5;
  HeII.x0 = 0.6;
  Init_plasm_comp(HeII, 0.25);
  EXPECT_EQ(HeII.x, 0.25);
  EXPECT_EQ(HeII.x_, 0.25);
  EXPECT_EQ(HeII.x0, 0.25);
  // xi goes back to its starting 1e8 and does not take the abundance passed in.
  EXPECT_EQ(HeII.xi, 1e8);
  EXPECT_EQ(HeII.N, 0.25 * (1001.0 * 1001 * 1001 * setup.N0_nuclear));
  EXPECT_EQ(HeII.index, 3);
  EXPECT_EQ(HeII.charge, 1);
  EXPECT_STREQ(HeII.file_name, "HeII.dat");
  EXPECT_EQ(HeII.prev, &HeI);
  EXPECT_EQ(HeII.next, &HeIII);
}
