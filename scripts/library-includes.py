#!/usr/bin/env python3
"""Checks the project's libraries against their folders, their includes and the README's table.

  library-includes.py --src SRC --map MAP --edges EDGES [--readme README] [--sizes] [--verbose]

MAP is written by CMake (morvane_library): one line per library, "<target> <folder or file under src> ...".
EDGES holds CMake's direct target dependencies, one "<target> <dependency>" a line.

Fails (exit 1) when
  - a folder of one library lies inside a folder of another (the include root of the outer one would show the
    inner one's headers),
  - a file of a library includes a header of a library outside its dependencies (direct or through them),
  - a file names a variable another library keeps to itself (a header's declaration marked
    "// library-private", e.g. the render system's frame globals, which the layers above reach through its
    interface),
  - the README's table names a library above one it depends on (the table is read bottom layer first).
With --sizes, prints each library's files and lines; with --verbose, every crossing include line.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A declaration of a variable only its own library may name: "extern <type> <name>;  // library-private".
PRIVATE_DECLARATION = re.compile(r'^\s*extern\b[^;]*?\b(\w+)\s*(\[[^\]]*\])?\s*;\s*//\s*library-private\b')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.c', '.inl')


def read_map(path):
    folders, files = {}, {}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        target = words[0]
        for w in words[1:]:
            w = w.rstrip('/')
            (files if w.endswith(SOURCE_SUFFIXES) else folders).setdefault(w, target)
    return folders, files


def read_edges(path):
    deps = defaultdict(set)
    for line in open(path):
        words = line.split()
        if len(words) == 2:
            deps[words[0]].add(words[1])
    return deps


def closure(deps, target, seen=None):
    seen = set() if seen is None else seen
    for d in deps.get(target, ()):
        if d not in seen:
            seen.add(d)
            closure(deps, d, seen)
    return seen


def owner_of(rel, folders, files):
    if rel in files:
        return files[rel]
    return folders.get(os.path.dirname(rel))


def library_files(src, folders, files):
    """Every source and header of each library: the files directly in its folders and its listed files."""
    owned = defaultdict(list)
    for folder, target in folders.items():
        full = os.path.join(src, folder)
        if not os.path.isdir(full):
            continue
        for name in sorted(os.listdir(full)):
            rel = os.path.join(folder, name)
            if name.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(src, rel)) and rel not in files:
                owned[target].append(rel)
    for rel, target in files.items():
        if os.path.isfile(os.path.join(src, rel)):
            owned[target].append(rel)
    return owned


def nested_folders(folders):
    problems = []
    for inner, inner_target in folders.items():
        parent = os.path.dirname(inner)
        while parent:
            outer_target = folders.get(parent)
            if outer_target and outer_target != inner_target:
                problems.append(f'{inner} ({inner_target}) lies inside {parent} ({outer_target})')
                break
            parent = os.path.dirname(parent)
    return problems


def crossing_includes(src, owned, folders, files, deps):
    crossings = []
    for target, rels in owned.items():
        allowed = closure(deps, target) | {target}
        for rel in rels:
            here = os.path.dirname(rel)
            with open(os.path.join(src, rel), errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    name = m.group(1)
                    # Found beside the includer first, then from the source root, as the compiler does.
                    for candidate in (os.path.normpath(os.path.join(here, name)), os.path.normpath(name)):
                        if os.path.isfile(os.path.join(src, candidate)):
                            break
                    else:
                        continue
                    other = owner_of(candidate, folders, files)
                    if other and other not in allowed:
                        crossings.append((target, other, f'{rel}:{number}: {candidate}'))
    return crossings


def private_variables(src, owned):
    """Each library-private variable's name and the library that declares it."""
    private = {}
    for target, rels in owned.items():
        for rel in rels:
            if not rel.endswith(('.h', '.hpp')):
                continue
            with open(os.path.join(src, rel), errors='replace') as f:
                for line in f:
                    m = PRIVATE_DECLARATION.match(line)
                    if m:
                        private[m.group(1)] = target
    return private


def private_reads(src, owned, private):
    """Lines outside a private variable's library that name it (comments aside)."""
    if not private:
        return []
    word = re.compile(r'\b(' + '|'.join(map(re.escape, sorted(private))) + r')\b')
    reads = []
    for target, rels in owned.items():
        for rel in rels:
            with open(os.path.join(src, rel), errors='replace') as f:
                for number, line in enumerate(f, 1):
                    for m in word.finditer(line.split('//', 1)[0]):
                        if private[m.group(1)] != target:
                            reads.append(f'{rel}:{number}: {m.group(1)} ({private[m.group(1)]})')
    return reads


def readme_order(readme):
    """Library names in the order the README's library table lists them (first backticked names per row)."""
    order = []
    in_table = False
    for line in open(readme):
        if line.startswith('| Library |'):
            in_table = True
            continue
        if in_table:
            if not line.startswith('|'):
                break
            first_cell = line.split('|')[1]
            order.extend(re.findall(r'`([^`]+)`', first_cell))
    return order


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--src', required=True)
    p.add_argument('--map', required=True)
    p.add_argument('--edges', required=True)
    p.add_argument('--readme')
    p.add_argument('--sizes', action='store_true')
    p.add_argument('--verbose', action='store_true')
    a = p.parse_args()

    folders, files = read_map(a.map)
    deps = read_edges(a.edges)
    owned = library_files(a.src, folders, files)
    failed = False

    if a.sizes:
        print(f'{"library":<18} {"files":>6} {"lines":>8}  folders')
        for target in sorted(owned, key=lambda t: -sum(1 for _ in owned[t])):
            lines = sum(sum(1 for _ in open(os.path.join(a.src, r), errors='replace')) for r in owned[target])
            dirs = sorted({f for f, t in folders.items() if t == target})
            print(f'{target:<18} {len(owned[target]):>6} {lines:>8}  {" ".join(dirs)}')

    for problem in nested_folders(folders):
        print(f'library-includes: folder {problem}', file=sys.stderr)
        failed = True

    crossings = crossing_includes(a.src, owned, folders, files, deps)
    if crossings:
        failed = True
        counts = defaultdict(int)
        for target, other, where in crossings:
            counts[(target, other)] += 1
            if a.verbose:
                print(f'  {where}  ({target} -> {other})', file=sys.stderr)
        print(f'library-includes: {len(crossings)} include lines reach a library outside the includer\'s '
              'dependencies:', file=sys.stderr)
        for (target, other), n in sorted(counts.items(), key=lambda kv: -kv[1]):
            print(f'  {target} -> {other}: {n}', file=sys.stderr)

    reads = private_reads(a.src, owned, private_variables(a.src, owned))
    for where in reads:
        print(f'  {where}', file=sys.stderr)
    if reads:
        print(f'library-includes: {len(reads)} lines name a variable another library keeps to itself; '
              'use its interface', file=sys.stderr)
        failed = True

    if a.readme:
        order = readme_order(a.readme)
        place = {name: i for i, name in enumerate(order)}
        for target in sorted(set(folders.values()) | set(files.values())):
            if target not in place:
                print(f'library-includes: the README\'s library table does not list {target}', file=sys.stderr)
                failed = True
                continue
            for d in sorted(deps.get(target, ())):
                if d in place and place[d] > place[target]:
                    print(f'library-includes: the README\'s table lists {d} below {target}, which depends on it',
                          file=sys.stderr)
                    failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
