#!/usr/bin/env python3
"""Checks that the build needs no Debian package that scripts/setup.sh does not bring.

Every CMake package configuration the configure step found (the *_DIR entries of <build>/CMakeCache.txt that
name a real folder) and every shared library the executables and plug-ins in <build>/bin link must belong to a
package that setup.sh installs, to one in the Depends/Pre-Depends closure of those packages (recommends and
suggests do not count), or to an essential package. Files that belong to no package (the project's own) are
not checked. A machine that happens to have more packages installed than setup.sh asks for cannot hide a
missing one this way.

    scripts/check-packages.py [--build DIR] [--packages "a b c"] [--admindir DIR]

The package list comes from `scripts/setup.sh --list` unless --packages gives it. Exit 0 when all is covered,
1 when something is not (each named with its package), 2 on a usage or set-up error.
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import time

PROG = "check-packages"
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Merged /usr: dpkg may list a file under /lib while the loader reports /usr/lib, or the other way round.
MERGED = [("/usr/lib64/", "/lib64/"), ("/usr/lib/", "/lib/"), ("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/")]


def spellings(path):
    out = set()
    for p in {os.path.normpath(path), os.path.realpath(path)}:
        out.add(p)
        for usr, root in MERGED:
            if p.startswith(usr):
                out.add(root + p[len(usr):])
            elif p.startswith(root):
                out.add(usr + p[len(root):])
    return out


def dep_names(field):
    """'a (>= 1) | b:any, c' -> [['a', 'b'], ['c']]"""
    groups = []
    for group in field.split(","):
        alts = []
        for alt in group.split("|"):
            alt = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alt).strip()
            if alt:
                alts.append(alt.split(":")[0])
        if alts:
            groups.append(alts)
    return groups


def read_status(admindir):
    """Installed packages: name -> (dependency groups, essential); virtual name -> installed providers."""
    installed, provides = {}, {}
    with open(os.path.join(admindir, "status"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    for stanza in text.split("\n\n"):
        fields, last = {}, None
        for line in stanza.splitlines():
            if line[:1] in (" ", "\t") and last:
                fields[last] += " " + line.strip()
            elif ":" in line:
                last, value = line.split(":", 1)
                fields[last] = value.strip()
        name = fields.get("Package")
        state = fields.get("Status", "").split()
        if not name or len(state) < 3 or state[2] in ("not-installed", "config-files"):
            continue
        groups = dep_names(fields.get("Depends", "")) + dep_names(fields.get("Pre-Depends", ""))
        essential = fields.get("Essential", "").lower() == "yes"
        old = installed.get(name)  # the same package for several architectures
        if old:
            groups, essential = old[0] + groups, old[1] or essential
        installed[name] = (groups, essential)
        for group in dep_names(fields.get("Provides", "")):
            for virtual in group:
                provides.setdefault(virtual, set()).add(name)
    return installed, provides


def resolve(name, installed, provides):
    """The installed packages that satisfy a dependency on name (the package itself, else its providers)."""
    if name in installed:
        return {name}
    return set(provides.get(name, ()))


def closure(roots, installed, provides):
    seen, todo = set(), list(roots)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        for group in installed[p][0]:
            # Of alternatives "a | b", every one that is installed counts.
            for alt in group:
                todo.extend(resolve(alt, installed, provides) - seen)
    return seen


def owners_of(paths, admindir):
    """path -> set of packages whose dpkg file list holds it (one pass over the lists)."""
    wanted = {}
    for p in paths:
        for s in spellings(p):
            wanted.setdefault(s, set()).add(p)
    owners = {p: set() for p in paths}
    for listfile in glob.glob(os.path.join(admindir, "info", "*.list")):
        package = os.path.basename(listfile)[: -len(".list")].split(":")[0]
        with open(listfile, encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                hit = wanted.get(line.rstrip("\n"))
                if hit:
                    for p in hit:
                        owners[p].add(package)
    return owners


def cmake_dirs(cache):
    """(folder, files to check) for each *_DIR cache entry that names a real folder. Of a package configuration
    (<Name>_DIR) the configuration file find_package read (<Name>Config.cmake or <name>-config.cmake) is checked
    too: several packages may own the folder while only one ships the configuration (Debian's qt6-base-dev owns
    cmake/Qt6OpenGL, libqt6opengl6-dev ships Qt6OpenGLConfig.cmake in it)."""
    found = []
    with open(cache, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_.+-]+)_DIR:([A-Z]+)=(.*)$", line.rstrip("\n"))
            if not m or m.group(2) in ("INTERNAL", "STATIC") or not os.path.isdir(m.group(3)):
                continue
            name, folder = m.group(1), m.group(3)
            configs = [os.path.join(folder, c) for c in (name + "Config.cmake", name.lower() + "-config.cmake")]
            found.append((folder, [c for c in configs if os.path.isfile(c)]))
    return found


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def linked_libraries(bindir):
    """(libraries: path -> first binary linking it, problems) for every ELF executable and .so under bindir."""
    libs, problems = {}, []
    for dirpath, _, names in os.walk(bindir):
        for n in sorted(names):
            path = os.path.join(dirpath, n)
            if not os.path.isfile(path) or not is_elf(path):
                continue
            if not (os.access(path, os.X_OK) or ".so" in n):
                continue
            run = subprocess.run(["ldd", path], capture_output=True, text=True)
            if run.returncode != 0:
                if "not a dynamic executable" in run.stdout + run.stderr:
                    continue
                problems.append(f"{PROG}: ldd {path} failed: {run.stderr.strip()}")
                continue
            for line in run.stdout.splitlines():
                line = line.strip()
                m = re.match(r"^(\S+) => not found", line)
                if m:
                    problems.append(f"{PROG}: {path} needs {m.group(1)}, which is not found")
                    continue
                m = re.match(r"^(?:\S+ => )?(/\S+) \(0x", line)
                if m:
                    libs.setdefault(m.group(1), path)
    return libs, problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.environ.get("ORVALEN_BUILD_DIR", os.path.join(SOURCE_DIR, "build")))
    ap.add_argument("--packages", help="the package list, instead of `scripts/setup.sh --list`")
    ap.add_argument("--admindir", default="/var/lib/dpkg", help="dpkg's database (status, info/*.list)")
    args = ap.parse_args()
    t0 = time.monotonic()

    if args.packages is not None:
        listed = args.packages.split()
    else:
        run = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "setup.sh"), "--list"],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"{PROG}: scripts/setup.sh --list failed: {run.stderr.strip()}", file=sys.stderr)
            return 2
        listed = run.stdout.split()
    cache = os.path.join(args.build, "CMakeCache.txt")
    if not os.path.isfile(cache):
        print(f"{PROG}: {cache} not found: configure first (scripts/build.sh)", file=sys.stderr)
        return 2

    installed, provides = read_status(args.admindir)
    roots = set()
    for name in listed:
        got = resolve(name, installed, provides)
        if not got:
            print(f"{PROG}: {name} (listed in scripts/setup.sh) is not installed: run scripts/setup.sh",
                  file=sys.stderr)
            return 2
        roots |= got
    roots |= {p for p, (_, essential) in installed.items() if essential}
    covered = closure(roots, installed, provides)

    dirs = cmake_dirs(cache)
    libs, problems = linked_libraries(os.path.join(args.build, "bin"))
    paths = {d for d, _ in dirs} | {f for _, files in dirs for f in files} | set(libs)
    owners = owners_of(paths, args.admindir)

    def uncovered(path):
        own = owners[path]
        return set() if not own or own & covered else own

    for folder, files in dirs:
        missing = uncovered(folder)
        examples = []
        for f in files:
            m = uncovered(f)
            if m:
                missing |= m
                examples.append(os.path.basename(f))
        if missing:
            what = f" ({', '.join(examples)})" if examples else ""
            problems.append(f"{PROG}: {folder} ({', '.join(sorted(missing))}) is not installed by scripts/setup.sh "
                            f"nor needed by what it installs{what}")
    for lib, binary in sorted(libs.items()):
        missing = uncovered(lib)
        if missing:
            problems.append(f"{PROG}: {lib} ({', '.join(sorted(missing))}), linked by {os.path.relpath(binary)}, "
                            f"is not installed by scripts/setup.sh nor needed by what it installs")

    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"{PROG}: add the package(s) to PACKAGES in scripts/setup.sh", file=sys.stderr)
        return 1
    print(f"{PROG}: {len(dirs)} CMake folders and {len(libs)} shared libraries come from the {len(listed)} "
          f"packages of scripts/setup.sh and their {len(covered)}-package dependency closure "
          f"({time.monotonic() - t0:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
