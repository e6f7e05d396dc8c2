"""Where the calibrated hydrogen atom was checked, and the warning of a run
outside it.

The calibrated atom (hydrogen="calibrated", the accurate setting) was fitted
to and checked against the full multi-level atom (HYREC-2 FULL) over a box
of cosmologies and constants, and with energy injection up to some strength;
the box is recorded with its table (atomic/hydrogen_calibration_table.inc).
A run outside it still gives its history, with an OutsideCalibrationWarning
for each parameter outside, naming it and the range checked (the run's
message "outside the calibration: ...", also kept in History.messages).
"""

# The start of the run's message for a parameter outside the domain.
OUTSIDE_CALIBRATION_MESSAGE = "outside the calibration:"


class OutsideCalibrationWarning(UserWarning):
    """A calibrated run with a parameter outside the range its calibration
    was checked on: the history is returned, but its accuracy there is not
    known."""


def is_outside_calibration(message):
    """Whether `message` (a line of History.messages) is such a warning."""
    return message.startswith(OUTSIDE_CALIBRATION_MESSAGE)
