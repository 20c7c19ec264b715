"""Writes a C program that calls every function the installed headers declare, so that
building it links each one against the installed libraries.

Arguments: the declarations that gcc's -aux-info wrote for a file including every installed
header, the installed header folder, the program to write.  The calls are never run: each
argument is a zeroed static variable of its parameter's type."""
import os
import re
import sys

aux, include_dir, out = sys.argv[1:4]
include_dir = os.path.realpath(include_dir)
line_re = re.compile(r"^/\* (.+):\d+:NC \*/ extern (.*?)\b(\w+) \((.*)\);$")


def split_params(text):
    params, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c == "," and depth == 0:
            params.append(text[start:i].strip())
            start = i + 1
    params.append(text[start:].strip())
    return [p for p in params if p not in ("void", "", "...")]


functions = {}
with open(aux) as f:
    for line in f:
        m = line_re.match(line.strip())
        if not m or os.path.dirname(os.path.realpath(m.group(1))) != include_dir:
            continue
        functions[m.group(3)] = split_params(m.group(4))
if len(functions) < 100:
    sys.exit(f"only {len(functions)} declared functions found in {aux}")

headers = sorted(h for h in os.listdir(include_dir) if h.endswith(".h"))
with open(out, "w") as f:
    f.write("/* Written by call_every_function.py: one call of every declared function. */\n")
    f.write("#include <stdio.h>\n")
    for h in headers:
        f.write(f"#include <{h}>\n")
    f.write("\nstatic void call_every_function(void) {\n")
    for name, params in sorted(functions.items()):
        args = []
        f.write("  {\n")
        for i, p in enumerate(params):
            f.write(f"    static __typeof__({p}) a{i};\n")
            args.append(f"a{i}")
        f.write(f"    (void){name}({', '.join(args)});\n  }}\n")
    f.write("}\n\nint main(int argc, char **argv) {\n  (void)argv;\n")
    f.write("  if (argc > 1000) call_every_function();\n")
    f.write(f'  printf("%d functions declared and linked\\n", {len(functions)});\n  return 0;\n}}\n')
