#!/usr/bin/env python3
"""The include check on small trees: it passes a tree that keeps the table and fails, naming the
file, the line and the rule, on each way of breaking it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

# proto <- core <- app: app reaches proto only through core.
FILES = {
    'proto/P.h': '#pragma once\n#include <cstdint>\n',
    'proto/P.cpp': '#include "proto/P.h"\n',
    'core/C.h': '#pragma once\n#include "proto/P.h"\n',
    'core/C.cpp': '#include "core/C.h"\n#include "Local.h"\n',
    'core/Local.h': '#pragma once\n',
    'core/Types.h': '#pragma once\n',
    'app/A.cpp': '#include "core/C.h"\n#include "proto/P.h"\n#include "A.moc"\n',
}
TARGETS = [
    ('libproto', 'STATIC_LIBRARY', 'proto', ['P.h', 'P.cpp'], []),
    ('libcore', 'STATIC_LIBRARY', 'core', ['C.h', 'C.cpp', 'Types.h'], ['libproto']),
    ('app', 'EXECUTABLE', 'app', ['A.cpp'], ['libcore', '$<LINK_ONLY:Threads::Threads>']),
]
ROWS = 'libproto  proto/ :\nlibcore   core/  : libproto   # a note\n'


def run(files=None, targets=None, rows=ROWS, exceptions='', units=''):
    with tempfile.TemporaryDirectory() as root:
        for path, text in (FILES if files is None else files).items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        listing = os.path.join(root, 'targets.txt')
        with open(listing, 'w') as f:
            for name, kind, folder, sources, links in TARGETS if targets is None else targets:
                f.write('\t'.join([name, kind, os.path.join(root, folder),
                                   ';'.join(sources), ';'.join(links)]) + '\n')
        page = os.path.join(root, 'ARCHITECTURE.md')
        with open(page, 'w') as f:
            f.write('# The layers\n\n```links\n' + rows + '```\n')
            if exceptions:
                f.write('\n```include-exceptions\n' + exceptions + '```\n')
            if units:
                f.write('\n```units\n' + units + '```\n')
        return check_includes.check(root, listing, page)


def changed(**edits):
    files = dict(FILES)
    files.update(edits)
    return files


class IncludeCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_table_passes(self):
        self.assertEqual(run(), [])

    def test_each_broken_rule_is_named_with_its_place(self):
        cases = [
            ('a header of a library that is not linked',
             dict(files=changed(**{'proto/P.cpp': '#include "proto/P.h"\n\n#include "core/Types.h"\n'})),
             ['proto/P.cpp:3: libproto may not include core/Types.h (libcore): libproto does not link it']),
            ('a header beside the file, as the compiler finds it first',
             dict(files=changed(**{'proto/P.cpp': '#include "../core/Local.h"\n'})),
             ['proto/P.cpp:1: libproto may not include core/Local.h (libcore)']),
            ('a header no target lists, through the files that include it',
             dict(files=changed(**{'app/Helper.h': '#include "proto/P.h"\n',
                                   'app/A.cpp': '#include "Helper.h"\n'}),
                  targets=TARGETS[:2] + [('app', 'EXECUTABLE', 'app', ['A.cpp'], [])]),
             ['app/Helper.h:1: app may not include proto/P.h (libproto)']),
            ('a header that no target lists, in a folder of none',
             dict(files=changed(**{'loose/L.h': '#pragma once\n',
                                   'core/C.cpp': '#include "loose/L.h"\n'})),
             ['core/C.cpp:1: includes loose/L.h, which no target lists']),
            ('a table row whose links the build does not have',
             dict(rows='libproto proto/ : libcore\nlibcore core/ : libproto\n'),
             ['ARCHITECTURE.md:4: libproto links nothing in the build, the table says libcore']),
            ('a row for a folder the library is not built in',
             dict(rows='libproto protocol/ :\nlibcore core/ : libproto\n'),
             ['ARCHITECTURE.md:4: libproto is built in proto/, the table says protocol/']),
            ('a library with no row',
             dict(rows='libcore core/ : libproto\n'),
             ['ARCHITECTURE.md: library libproto (proto/) has no row in the links table']),
            ('a row for no library',
             dict(rows=ROWS + 'libgone gone/ :\n'),
             ['ARCHITECTURE.md:6: the table has libgone, the build has no such library']),
            ('two units that include each other',
             dict(files=changed(**{'core/D.h': '#pragma once\n',
                                   'core/D.cpp': '#include "core/D.h"\n#include "core/C.h"\n',
                                   'core/C.cpp': '#include "core/C.h"\n#include "core/D.h"\n'}),
                  targets=[TARGETS[0], ('libcore', 'STATIC_LIBRARY', 'core',
                                        ['C.h', 'C.cpp', 'D.h', 'D.cpp'], ['libproto']), TARGETS[2]]),
             ['core/C.cpp:2: include cycle core/C -> core/D -> core/C: '
              'core/C.cpp:2 includes core/D.h; core/D.cpp:2 includes core/C.h']),
            ('an exception whose include is gone',
             dict(exceptions='proto/P.cpp -> core/C.h\n'),
             ['ARCHITECTURE.md:9: the exception proto/P.cpp -> core/C.h is no longer needed: remove it']),
            ('an exception for an include that breaks no rule',
             dict(exceptions='app/A.cpp -> proto/P.h\n'),
             ['ARCHITECTURE.md:9: the exception app/A.cpp -> proto/P.h is no longer needed']),
        ]
        for what, fixture, expected in cases:
            with self.subTest(what):
                problems = run(**fixture)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), f'{problem!r}\n not {start!r}')

    def test_listed_exceptions_and_further_headers_pass(self):
        cycle = changed(**{'core/T.h': '#pragma once\n#include "core/C.h"\n',
                           'core/C.cpp': '#include "core/C.h"\n#include "core/T.h"\n'})
        with_t = [TARGETS[0], ('libcore', 'STATIC_LIBRARY', 'core', ['C.h', 'C.cpp', 'T.h'],
                               ['libproto']), TARGETS[2]]
        cases = [
            ('a forbidden include while it is mended',
             dict(files=changed(**{'proto/P.cpp': '#include "core/C.h"\n'}),
                  exceptions='proto/P.cpp -> core/C.h   # being mended\n')),
            ('an include that closes a cycle while it is mended',
             dict(files=cycle, targets=with_t, exceptions='core/T.h -> core/C.h\n')),
            ('a further header of a unit', dict(files=cycle, targets=with_t, units='core/T.h core/C\n')),
            ('a source file no target builds',
             dict(files=changed(**{'proto/fuzz.cpp': '#include "core/C.h"\n'}))),
        ]
        for what, fixture in cases:
            with self.subTest(what):
                self.assertEqual(run(**fixture), [])

    def test_a_build_tree_inside_the_sources_is_not_read(self):
        files = changed(**{'build/CMakeCache.txt': '', 'build/gen/a.h': '#include "b.h"\n',
                           'build/gen/b.h': '#include "a.h"\n'})
        self.assertEqual(run(files=files), [])


if __name__ == '__main__':
    unittest.main()
