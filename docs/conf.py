"""Sphinx configuration of kelvarn's documentation.

Build it from the repository root with

    sphinx-build -W -b html docs build/docs

(.ci/docs does, with warnings as errors).  The Python reference is generated
from the package's numpydoc docstrings by autodoc, so the package must be
importable: the environment of python/make-venv.sh, or python/ on the path
(the pure-Python modules import without the compiled module kelvarn._core).
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "python"))

import kelvarn  # noqa: E402  (after the path above)

project = "kelvarn"
author = "the kelvarn developers"
copyright = "the kelvarn developers"
release = kelvarn.__version__
version = ".".join(release.split(".")[:2])

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "sphinx.ext.mathjax",
    "numpydoc",
]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "Thumbs.db", ".DS_Store"]

# Markdown: anchors for the headings of the first three levels, so that a page
# can point into a section of another ("user/grids.md#the-file-of-results").
myst_heading_anchors = 3
myst_enable_extensions = ["dollarmath", "colon_fence"]

# The Python reference: members in the order of the source, type hints shown
# in the description and not in the signature (run() has 40 keywords).
autodoc_member_order = "bysource"
autodoc_typehints = "description"
autodoc_default_options = {"members": True, "show-inheritance": True}
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False

html_theme = "alabaster"
html_title = "kelvarn %s" % release
html_theme_options = {
    "description": "the recombination history of the early universe",
    "fixed_sidebar": True,
}

# Pages other branches add or that may not exist yet: the guides under
# docs/guide/ (joined by a glob) and the changelog (CHANGELOG.md of the
# repository root).  Where they are missing the entry is left out instead of
# failing the build.
GUIDES = sorted((HERE / "guide").glob("*.md"))
CHANGELOG = ROOT / "CHANGELOG.md"
NO_CHANGELOG = (
    "No `CHANGELOG.md` in this copy of the repository yet: the changes of each "
    "release are listed there once it exists.\n"
)


def _tolerate_missing_pages(app, docname, source):
    if docname == "index" and not GUIDES:
        source[0] = source[0].replace("\nguide/*\n", "\n")
        source[0] = _drop_block(source[0], ":caption: Guides")
    if docname == "changelog" and not CHANGELOG.exists():
        source[0] = "# Changelog\n\n" + NO_CHANGELOG


def _drop_block(text, marker):
    """text without the fenced block holding the line `marker`."""
    start = text.find(marker)
    if start < 0:
        return text
    begin = text.rfind("```{", 0, start)
    end = text.find("```\n", start) + len("```\n")
    return text[:begin] + text[end:]


def setup(app):
    app.connect("source-read", _tolerate_missing_pages)
