"""Builds the compiled half of the Python package with the project's CMake build.

GRIDWAIN_CMAKE_BUILD_DIR names a build directory to use (and keep), such as the one of
`make python`, so that the library is not compiled again; by default a temporary one.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(gridwain VERSION ([0-9.]+)", cmake.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("GRIDWAIN_CMAKE_BUILD_DIR") or os.path.join(self.build_temp, "cmake")
        build_dir = os.path.abspath(build_dir)
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DGRIDWAIN_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja") and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            configure[1:1] = ["-G", "Ninja"]
        # Build chatter on standard error, as every build of the project keeps it.
        subprocess.run(configure, check=True, stdout=sys.stderr)
        subprocess.run(["cmake", "--build", build_dir, "--target", "gridwain_python"], check=True, stdout=sys.stderr)
        built = os.path.join(build_dir, "site", "gridwain", os.path.basename(self.get_ext_filename(ext.name)))
        destination = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copyfile(built, destination)


setup(
    version=project_version(),
    ext_modules=[Extension("gridwain._gridwain", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
