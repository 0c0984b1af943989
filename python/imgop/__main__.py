"""python3 -m imgop: the batch command (see imgop.cli)."""

import sys

from .cli import main

sys.exit(main())
