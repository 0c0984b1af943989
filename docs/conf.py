# Sphinx configuration of the imgop documentation (built by scripts/docs.sh, which
# copies this folder to build/docs/src and writes the reference and gallery pages).
import os
import runpy
import sys
from pathlib import Path

ROOT = Path(os.environ.get("IMGOP_SOURCE", Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(ROOT / "python"))

project = "imgop"
author = "the imgop developers"
release = runpy.run_path(str(ROOT / "python" / "imgop" / "_rules.py"))["VERSION"]
extensions = ["sphinx.ext.autodoc", "numpydoc"]
autodoc_typehints = "signature"
autodoc_type_aliases = {"ArrayLike": "numpy.typing.ArrayLike"}
primary_domain = "py"
default_role = "literal"
html_theme = "alabaster"
html_theme_options = {
    "description": "image operations of libimgop, from C, Python, Node and LuaJIT",
    "page_width": "1140px",
    "sidebar_width": "220px",
}
copyright = "the imgop developers"
html_static_path = ["_static"]
html_css_files = ["imgop.css"]
exclude_patterns = []
nitpicky = False
# The docstrings are numpydoc (Parameters, Returns, Raises, Examples), shown as tables.
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False
