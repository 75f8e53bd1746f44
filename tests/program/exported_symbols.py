"""The program's dynamic symbol table holds none of its own symbols.

A clean link (no --export-dynamic) still exports what the linker must: __bss_start, _edata
and _end, and the definitions a loaded library refers to, which are the libraries' own
symbols: copies of their data (stdout, environ, typeinfo; copy relocations), the program's
instances of inline and template functions of the C++ library (one definition wins across
the process) and the replaced operator new and delete. So every exported symbol other than
those three must also be defined by one of the libraries the program loads; one that only
the program defines is its own and means the link exported it on request.
Usage: exported_symbols.py PROGRAM
"""

import subprocess
import sys

LINKER_DEFINED = {"__bss_start", "_edata", "_end"}


def defined_dynamic(*paths):
    """The names (less their version) of the symbols the files define in their dynamic tables."""
    out = subprocess.run(["nm", "-D", "--defined-only", *paths], capture_output=True, text=True, check=True).stdout
    # With several files, nm heads each one's list with "FILE:" on a line of its own.
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if len(line.split()) >= 2}


def loaded_libraries(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    paths = []
    for line in out.splitlines():
        if "=>" in line:
            target = line.split("=>", 1)[1].split()
            if target and target[0].startswith("/"):
                paths.append(target[0])
    return paths


def own_exports(program):
    return sorted(defined_dynamic(program) - LINKER_DEFINED - defined_dynamic(*loaded_libraries(program)))


def main():
    program = sys.argv[1]
    if not defined_dynamic(program) >= LINKER_DEFINED:
        print("cannot read the dynamic symbols of " + program)
        return 1
    own = own_exports(program)
    if own:
        demangled = subprocess.run(["c++filt"], input="\n".join(own), capture_output=True, text=True).stdout
        print("%s exports %d symbol(s) of its own, e.g.:\n  %s" % (
            program, len(own), "\n  ".join(demangled.splitlines()[:20])))
        return 1
    print("no symbol of the program's own is exported")
    return 0


if __name__ == "__main__":
    sys.exit(main())
