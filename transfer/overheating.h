// The radiation overheating at Lyman-alpha: how far recombination fills
// the radiation field at the line above the black body. The first pass of a
// feedback run records it ("Hyd_Rad_Overheat.dat", written by the driver)
// for the resonant feedback of the second.
#ifndef KELVARN_TRANSFER_OVERHEATING_H
#define KELVARN_TRANSFER_OVERHEATING_H

// The functions are members of the transfer layer (transfer/transfer_layer.h).

#endif
