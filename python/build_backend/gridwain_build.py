"""The wheel's build backend: setuptools's own, found where the system installed it.

pip builds in an isolated environment, into which it would download the requirements;
with none listed it downloads nothing, and this module puts the interpreter's site
directories back so that the setuptools and wheel already installed (Debian's
python3-setuptools and python3-wheel) serve.
"""

import site
import sys

for directory in site.getsitepackages([sys.prefix, sys.base_prefix]):
    if directory not in sys.path:
        sys.path.append(directory)

from setuptools.build_meta import *  # noqa: E402,F401,F403


# setuptools asks for wheel by name, which pip would download: it is importable already.
def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []
