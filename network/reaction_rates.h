// The eight rate coefficients of the network at the current redshift z and
// (names ending in an underscore) at the previous step's z_. Recombination
// coefficients in cm^3 s^-1, photoionization rates in s^-1.
#ifndef KELVARN_NETWORK_REACTION_RATES_H
#define KELVARN_NETWORK_REACTION_RATES_H

// The rates and their functions are members of the network layer
// (network/network_layer.h).

#endif
