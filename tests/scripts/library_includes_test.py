#!/usr/bin/env python3
"""The layer check of scripts/library-includes.py on small made-up trees: a tree that keeps its layers passes;
an include outside the includer's dependencies, a library folder inside another's, a README table out of
layer order and a variable its library keeps to itself named by another each fail, naming what is wrong."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'library-includes.py')

# Three layers: base <- mid <- top (top depends on mid, mid on base).
BASE_TREE = {
    'src/base/Base.h': '#pragma once\nextern int FrameBudget;  // library-private\n',
    'src/base/Base.cpp': '#include "base/Base.h"\nint FrameBudget = 0;\n',
    'src/mid/Mid.h': '#pragma once\n#include "base/Base.h"\n',
    'src/mid/Mid.cpp': '#include "mid/Mid.h"\n#include "Mid.h"\n',
    'src/top/Top.cpp': '#include "mid/Mid.h"\n#include "base/Base.h"\n#include <vector>\n',
}
BASE_MAP = 'base base\nmid mid\ntop top\n'
EDGES = 'mid base\ntop mid\n'
README = '''| Library | Folders | What it holds |
|---|---|---|
| `base` | `src/base` | the bottom |
| `mid` | `src/mid` | the middle |
| `top` | `src/top` | the top |

| Folder | What it holds |
|---|---|
| `tests/<folder>` | tests |
'''


def run_check(files=None, library_map=BASE_MAP, readme=README):
    with tempfile.TemporaryDirectory() as root:
        tree = dict(BASE_TREE)
        tree.update(files or {})
        for rel, text in tree.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        for name, text in (('map', library_map), ('edges', EDGES), ('README.md', readme)):
            with open(os.path.join(root, name), 'w') as f:
                f.write(text)
        result = subprocess.run(
            [sys.executable, SCRIPT, '--src', os.path.join(root, 'src'), '--map', os.path.join(root, 'map'),
             '--edges', os.path.join(root, 'edges'), '--readme', os.path.join(root, 'README.md'), '--verbose'],
            capture_output=True, text=True)
        return result.returncode, result.stderr


class LibraryIncludesTest(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        status, errors = run_check()
        self.assertEqual(status, 0, errors)
        self.assertEqual(errors, '')

    def test_each_broken_rule_fails_and_names_the_fault(self):
        cases = [
            # An upward include, from the source root.
            ('upward include', {'src/base/Up.cpp': '#include "top/Top.h"\n', 'src/top/Top.h': '#pragma once\n'},
             BASE_MAP, README, ['base/Up.cpp:1: top/Top.h', 'base -> top: 1']),
            # A header two layers up reached from a header (headers are checked like sources).
            ('upward include in a header', {'src/base/Base2.h': '#pragma once\n#include "mid/Mid.h"\n'},
             BASE_MAP, README, ['base/Base2.h:2: mid/Mid.h', 'base -> mid: 1']),
            # A library folder nested in another library's folder.
            ('nested folder', {'src/mid/inner/Inner.cpp': '\n'}, BASE_MAP + 'inner mid/inner\n',
             README.replace('| `top` |', '| `inner` | `src/mid/inner` | nested |\n| `top` |'),
             ['mid/inner (inner) lies inside mid (mid)']),
            # The table lists a library above one it depends on.
            ('table out of order', {}, BASE_MAP,
             README.replace('| `base` | `src/base` | the bottom |\n', '').replace(
                 '| `top` | `src/top` | the top |\n', '| `top` | `src/top` | the top |\n| `base` | `src/base` | b |\n'),
             ['lists base below mid']),
            # A library the table does not name.
            ('library missing from the table', {}, BASE_MAP, README.replace('| `mid` | `src/mid` | the middle |\n', ''),
             ['does not list mid']),
            # A library above reads a variable the base keeps to itself (a mention in a comment is no read).
            ('private variable read from above',
             {'src/top/Frame.cpp': '#include "base/Base.h"\n// FrameBudget is the base\'s\nint f() { return FrameBudget; }\n'},
             BASE_MAP, README, ['top/Frame.cpp:3: FrameBudget (base)', '1 lines name a variable']),
        ]
        for name, files, library_map, readme, expected in cases:
            with self.subTest(name):
                status, errors = run_check(files, library_map, readme)
                self.assertEqual(status, 1, errors)
                for text in expected:
                    self.assertIn(text, errors)


if __name__ == '__main__':
    unittest.main()
