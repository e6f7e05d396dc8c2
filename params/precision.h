// The precision settings of the march, in one place: the weights of the
// implicit step, the iteration cap, where helium starts doubly ionized, the
// thresholds of the escape probabilities, the feedback and the matter
// temperature, and the range of the overheating table. They are part of the
// model: changing one changes the tables.
#ifndef KELVARN_PARAMS_PRECISION_H
#define KELVARN_PARAMS_PRECISION_H

// Weight of the rates at the current end of a step (z) in the implicit
// update of the abundances, 1; the previous end (z_) takes 1 - ww.
constexpr double ww = 0.5;
constexpr double ww_ = 1 - ww;

// Iterations after which a step is left unconverged (reported once a run).
constexpr int max_iterations_per_step = 1000;

// Redshift from which on helium starts a pass fully (doubly) ionized.
constexpr double z_HeIII_start = 6090;

// Most steps a pass may take: the march counts them in an int, and rounding
// can at most double the count of (ln(1+z_begin) - ln(1+z_end)) / step.
constexpr double max_march_steps = 1e9;

// Below this distance of p (the share of the upper level's decays in the
// line) from 1 a He I line counts as almost purely scattering.
constexpr double pure_scattering_margin = 0.01;

// 10^40 stands for an infinite upper limit of the wing integrals of the
// escape probabilities: its arctangent term is pi/2 to double precision.
constexpr double wing_integral_limit = 1e20 * 1e20;

// Above this redshift the overheating feeds nothing back.
constexpr double feedback_z_max = 1650;

// Lyman lines whose constants a pass keeps; beyond, which no physical run
// reaches, they are computed anew at every step.
constexpr long long kept_lines = 1 << 16;

// Largest relative departure of the matter from the radiation temperature
// still treated as Compton-coupled (quasi-static matter temperature).
constexpr double coupled_eps_max = 0.5;

// Redshift at and below which the first pass records the overheating.
constexpr double overheating_z_max = 2000;

#endif
