"""The program's dynamic symbol table holds none of its own symbols.

A clean link (no --export-dynamic) still exports what the linker must: __bss_start, _edata
and _end, and the definitions a loaded library refers to, which are the libraries' own
symbols: copies of their data (stdout, environ, typeinfo; copy relocations) and the replaced
operator new and delete. So every exported symbol other than those three must also be
defined by one of the libraries the program loads; one that only the program defines is its
own and means the link exported it on request. And no function but operator new and delete
is exported: the program's instances of the C++ library's inline and template functions are
hidden, or a library's call of one (JavaScriptCore's shared_ptr release) would bind to the
program's copy.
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


def exported_functions(program):
    """Demangled names of the functions the program exports, less the replaced operator new and delete."""
    out = subprocess.run(["nm", "-DC", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in ("T", "W", "i"):
            if not parts[2].startswith(("operator new", "operator delete")):
                names.append(parts[2])
    return sorted(names)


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
    functions = exported_functions(program)
    if functions:
        print("%s exports %d function(s) besides operator new and delete, e.g.:\n  %s" % (
            program, len(functions), "\n  ".join(functions[:20])))
        return 1
    print("no symbol of the program's own is exported")
    return 0


if __name__ == "__main__":
    sys.exit(main())
