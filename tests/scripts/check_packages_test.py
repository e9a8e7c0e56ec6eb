#!/usr/bin/env python3
"""scripts/check-packages.py against a small made-up dpkg database, CMake cache and bin folder.

Usage: check_packages_test.py PATH/TO/check-packages.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

STATUS = """\
Package: app-dev
Status: install ok installed
Depends: libfoo1 (>= 1.0) | libbar1, virt-x
Recommends: extra-dev

Package: libfoo1
Status: install ok installed
Multi-Arch: same
Architecture: amd64
Pre-Depends: libc-fake (>= 2.36)

Package: libbar1
Status: install ok installed

Package: provider-x
Status: install ok installed
Provides: virt-x (= 2)

Package: extra-dev
Status: install ok installed

Package: base-fake
Status: install ok installed
Essential: yes

Package: libc-fake
Status: install ok installed

Package: old-pkg
Status: deinstall ok config-files
"""


class CheckPackages(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        t = self.tmp
        self.admin = os.path.join(t, "dpkg")
        os.makedirs(os.path.join(self.admin, "info"))
        with open(os.path.join(self.admin, "status"), "w") as f:
            f.write(STATUS)
        cm = os.path.join(t, "usr", "lib", "cmake")
        owned = {
            "app-dev": [f"{cm}/App", f"{cm}/App/AppConfig.cmake", f"{cm}/Extra"],
            # extra-dev shares a folder app-dev owns, but ships the configuration itself.
            "extra-dev": [f"{cm}/Extra", f"{cm}/Extra/extra-config.cmake"],
            "libbar1": [f"{cm}/Bar", f"{cm}/Bar/BarConfig.cmake"],
            "provider-x": [f"{cm}/Prov", f"{cm}/Prov/ProvConfig.cmake"],
            "base-fake": [f"{cm}/Ess", f"{cm}/Ess/EssConfig.cmake"],
            # The other spelling of merged /usr than the one the loader reports.
            "libc-fake": ["/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib64/ld-linux-x86-64.so.2"],
        }
        for pkg, paths in owned.items():
            name = pkg + (":amd64" if pkg == "libc-fake" else "")
            with open(os.path.join(self.admin, "info", name + ".list"), "w") as f:
                f.write("\n".join(paths) + "\n")
            for p in paths:
                if p.startswith(t):
                    if p.endswith(".cmake"):
                        open(p, "w").close()
                    else:
                        os.makedirs(p, exist_ok=True)
        os.makedirs(f"{cm}/Own")
        open(f"{cm}/Own/OwnConfig.cmake", "w").close()
        self.build = os.path.join(t, "build")
        os.makedirs(os.path.join(self.build, "bin"))
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as f:
            for name in ("App", "Extra", "Bar", "Prov", "Ess", "Own"):
                f.write(f"{name}_DIR:PATH={cm}/{name}\n")
            f.write("Gone_DIR:PATH=Gone_DIR-NOTFOUND\nCMAKE_FIND_PACKAGE_REDIRECTS_DIR:STATIC=/nonexistent\n")
        # A real executable linking the C library (and the loader).
        shutil.copy("/usr/bin/true", os.path.join(self.build, "bin", "tool"))
        with open(os.path.join(self.build, "bin", "data.txt"), "w") as f:
            f.write("not a program\n")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def run_check(self, packages):
        r = subprocess.run([sys.executable, SCRIPT, "--build", self.build, "--admindir", self.admin,
                            "--packages", packages], capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr

    def test_cases(self):
        cm = os.path.join(self.tmp, "usr", "lib", "cmake")
        cases = [
            # packages, exit code, texts that must appear, texts that must not
            ("app-dev extra-dev", 0, ["6 CMake folders and 2 shared libraries"], ["not installed"]),
            # Recommends do not count.
            ("app-dev", 1, [f"{cm}/Extra (extra-dev) is not installed by scripts/setup.sh", "extra-config.cmake"],
             ["/App", "/Bar", "/Prov", "/Ess", "/Own", "libc"]),
            # Without app-dev: its dependencies, alternatives and providers are gone; essential stays.
            ("extra-dev", 1, [f"{cm}/App (app-dev)", f"{cm}/Bar (libbar1)", f"{cm}/Prov (provider-x)",
                              "/lib/x86_64-linux-gnu/libc.so.6 (libc-fake), linked by", "ld-linux-x86-64.so.2"],
             ["/Ess", "/Own", "/Extra"]),
            # A virtual name in the list stands for its installed provider.
            ("virt-x app-dev extra-dev", 0, [], ["not installed"]),
            ("old-pkg app-dev extra-dev", 2, ["old-pkg (listed in scripts/setup.sh) is not installed"], []),
        ]
        for packages, code, present, absent in cases:
            with self.subTest(packages=packages):
                rc, out = self.run_check(packages)
                self.assertEqual(rc, code, out)
                for text in present:
                    self.assertIn(text, out)
                for text in absent:
                    self.assertNotIn(text, out)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
