"""What the picture shows: the panels, the marks, the helium steps."""

import numpy as np
import pytest

import kelvarn
from conftest import example_run
from kelvarn import History
from kelvarn.plot import HELIUM_ERA, history_figure


@pytest.fixture(scope="module")
def history(tmp_path_factory):
    return History.load(example_run(tmp_path_factory.mktemp("run"), z_end=1))


def _panels(figure):
    """The five main axes by their y label's first word."""
    return {axes.get_ylabel().split()[0]: axes for axes in figure.axes}


def test_panels_of_electrons_species_temperatures_and_visibility(history):
    panels = _panels(history_figure(history))
    # the quasi-static T_m of the standard model: no 21-cm panel, no spin
    # temperature, and a line in its place that says how to get them
    assert set(panels) == {"x_e", "fraction", "temperature", "visibility"}
    labels = [line.get_label() for line in panels["temperature"].get_lines()]
    assert labels == [
        "T_r (radiation)",
        "T_m (matter, quasi-static)",
        "z_half (HydII = HydI)",
        "z_* (tau = 1)",
    ]
    assert 'matter_temperature = "integrated"' in panels["temperature"].texts[0].get_text()
    assert panels["temperature"].get_xlabel() == "redshift z"
    np.testing.assert_array_equal(panels["temperature"].get_lines()[1].get_ydata(), history.T_m)
    # every legend inside its panel
    for axes in panels.values():
        legend = axes.get_legend()
        if legend is not None:
            assert legend.get_bbox_to_anchor().bounds == axes.bbox.bounds
    # the helium steps on a linear scale, above the hydrogen recombination
    (helium,) = panels["x_e"].child_axes
    assert helium.get_yscale() == "linear"
    assert min(helium.get_lines()[0].get_xdata()) >= HELIUM_ERA


def test_z_star_and_z_rec_can_be_told_apart(history):
    visibility = _panels(history_figure(history))["visibility"]
    marks = {line.get_label().split()[0]: line for line in visibility.get_lines()[1:]}
    assert set(marks) == {"z_*", "z_rec", "z_drag"}
    assert marks["z_*"].get_xdata()[0] == history.z_star
    assert marks["z_rec"].get_xdata()[0] == history.z_rec
    styles = {(line.get_linestyle(), line.get_color()) for line in marks.values()}
    assert len(styles) == 3
    assert "= %.2f" % history.z_star in marks["z_*"].get_label()
    # an enlargement in which the two lie at least a twentieth of its width
    # apart, drawn through the computed points from above both marks to past
    # the peak of g
    (zoom,) = visibility.child_axes
    left, right = zoom.get_xlim()
    assert abs(history.z_star - history.z_rec) > abs(right - left) / 20
    assert {line.get_xdata()[0] for line in zoom.get_lines()[1:]} == {history.z_star, history.z_rec}
    points = zoom.get_lines()[0]
    z, g = points.get_xdata(), points.get_ydata()
    assert points.get_marker() == "o" and len(z) >= 9
    assert set(z) <= set(history.z)
    np.testing.assert_array_equal(g, history.visibility[np.isin(history.z, z)])
    peak = history.z[np.argmax(history.visibility)]
    assert z.max() > max(history.z_star, history.z_rec) and z.min() < peak < z.max()
    assert g[0] < g.max() > g[-1]


def test_a_history_without_T_m_says_so(history):
    without = History(history.z, history.x_e, vars(history), history.background)
    temperatures = _panels(history_figure(without))["temperature"]
    assert [line.get_label() for line in temperatures.get_lines()][:1] == ["T_r (radiation)"]
    assert "T_m not tabulated" in temperatures.texts[0].get_text()


def test_dark_ages_panel_shows_the_signal_and_its_trough(kelvarn_program):
    integrated = kelvarn.run(z_end=1e-3, D_ln_1_plus_z=1e-2, matter_temperature="integrated")
    panels = _panels(history_figure(integrated))
    signal, trough = panels["21-cm"].get_lines()[1:3]  # after the zero line
    np.testing.assert_array_equal(signal.get_ydata(), integrated.delta_T_b)
    assert (trough.get_xdata()[0], trough.get_ydata()[0]) == integrated.dark_ages_trough[::-1]
    assert panels["21-cm"].get_xlabel() == "redshift z"
    assert [line.get_label() for line in panels["temperature"].get_lines()][:3] == [
        "T_r (radiation)",
        "T_m (matter)",
        "T_s (21-cm spin)",
    ]
    # z = 0 has its place on the axis of a run to the present
    assert panels["21-cm"].get_xscale() == "function"
