#!/usr/bin/env python3
"""Every #include "..." of the tree against ARCHITECTURE.md's table of what may link what.

usage: check_includes.py ROOT TARGETS ARCHITECTURE

ROOT is the source tree, TARGETS the list the build writes of its targets (name, type, folder,
sources, links; one a line, tab-separated, lists ';'-separated), ARCHITECTURE the page whose
fenced ``links`` block is the table and whose ``include-exceptions`` block names the includes
that are known to break it while they are mended.

A file belongs to the targets that list it, or else to every target of its folder. It may
include a header of its own target or of a library its target reaches through the table
(libraries) or through the build (programs, tests, benchmarks, and libraries under tests/ and
bench/, which have no row). Units (a file's path without its extension) must not include each
other in a cycle. Each broken rule is printed as FILE:LINE: the rule, and the exit status is 1.
"""
import os
import re
import sys

HEADER_SUFFIXES = ('.h', '.hpp')
SOURCE_SUFFIXES = HEADER_SUFFIXES + ('.c', '.cc', '.cpp', '.cxx')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Libraries under these folders serve only tests and benchmarks: the build is their table.
UNLISTED_FOLDERS = ('tests', 'bench')


class Target:
    def __init__(self, name, kind, folder, sources, links):
        self.name = name
        self.kind = kind
        self.folder = folder
        self.sources = sources
        self.links = links

    def is_library(self):
        return self.kind.endswith('_LIBRARY')


def read_targets(path, root):
    targets = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, kind, folder, sources, links = line.split('\t')
            folder = os.path.relpath(folder, root)
            files = set()
            for s in sources.split(';'):
                if s and not s.startswith('$<'):
                    full = s if os.path.isabs(s) else os.path.join(root, folder, s)
                    files.add(os.path.relpath(os.path.normpath(full), root))
            link_names = []
            for link in links.split(';'):
                # A private link of a static library shows in its interface as $<LINK_ONLY:x>.
                m = re.fullmatch(r'\$<LINK_ONLY:([^>]+)>', link)
                if m:
                    link = m.group(1)
                if link and not link.startswith('$<') and not link.startswith('-'):
                    link_names.append(link)
            targets[name] = Target(name, kind, os.path.normpath(folder), files, set(link_names))
    return targets


def fenced_block(text, tag, page, required=False):
    m = re.search(r'^```' + re.escape(tag) + r'[ \t]*\n(.*?)^```', text, re.M | re.S)
    if not m:
        if required:
            raise SystemExit(f'{page}: no ```{tag} block')
        return
    start = text.count('\n', 0, m.start(1)) + 1
    for offset, line in enumerate(m.group(1).split('\n')):
        line = line.split('#', 1)[0].strip()
        if line:
            yield start + offset, line


def read_table(page):
    """The rows: library -> (line, folder, links)."""
    with open(page, encoding='utf-8') as f:
        text = f.read()
    rows = {}
    for number, line in fenced_block(text, 'links', page, required=True):
        m = re.fullmatch(r'(\S+)\s+(\S+)\s*:(.*)', line)
        if not m:
            raise SystemExit(f'{page}:{number}: a row is "library folder/ : links..."')
        rows[m.group(1)] = (number, os.path.normpath(m.group(2)), set(m.group(3).split()))
    exceptions = {}
    for number, line in fenced_block(text, 'include-exceptions', page):
        m = re.fullmatch(r'(\S+)\s*->\s*(\S+)', line)
        if not m:
            raise SystemExit(f'{page}:{number}: an exception is "file -> header"')
        exceptions[(m.group(1), m.group(2))] = number
    units = {}
    for number, line in fenced_block(text, 'units', page):
        m = re.fullmatch(r'(\S+)\s+(\S+)', line)
        if not m:
            raise SystemExit(f'{page}:{number}: a further header of a unit is "header unit"')
        units[m.group(1)] = m.group(2)
    return rows, exceptions, units


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Build trees and hidden folders hold no sources of ours.
        dirs[:] = sorted(d for d in dirs if not d.startswith('.')
                         and not os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root)


def includes_of(root, path):
    """(line number, included file) for each quoted include that names a file of the tree."""
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            # As the compiler looks: beside the file first, then from the root. Files made by
            # the build (Qt's .moc) are in neither, and are no one's layer.
            for base in (os.path.dirname(path), ''):
                candidate = os.path.normpath(os.path.join(base, m.group(1)))
                if os.path.isfile(os.path.join(root, candidate)):
                    yield number, candidate
                    break


def strongly_connected(graph):
    """Tarjan's components of a {node: set(nodes)} graph, those of more than one node."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def shortest_cycle(graph, component):
    """The shortest way from the component's first unit back to it, ends included."""
    start, members = component[0], set(component)
    came_from = {}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(graph[node]):
            if nxt not in members or nxt in came_from:
                continue
            came_from[nxt] = node
            if nxt == start:
                path = [start]
                while path[-1] != start or len(path) == 1:
                    path.append(came_from[path[-1]])
                return path[::-1]
            queue.append(nxt)
    raise AssertionError('a strongly connected component has a cycle')


def check(root, targets_path, page):
    targets = read_targets(targets_path, root)
    rows, exceptions, units = read_table(page)
    page_name = os.path.relpath(page, root) if page.startswith(root) else page
    problems = []

    # The table says what the build does: a row per library, the same folder, the same links.
    for name, t in sorted(targets.items()):
        if not t.is_library() or t.folder.split(os.sep)[0] in UNLISTED_FOLDERS:
            continue
        if name not in rows:
            problems.append(f'{page_name}: library {name} ({t.folder}/) has no row in the links table')
            continue
        number, folder, links = rows[name]
        if folder != t.folder:
            problems.append(f'{page_name}:{number}: {name} is built in {t.folder}/, the table says {folder}/')
        if links != t.links:
            def listed(s):
                return ', '.join(sorted(s)) or 'nothing'
            problems.append(f'{page_name}:{number}: {name} links {listed(t.links)} in the build, '
                            f'the table says {listed(links)}')
    for name, (number, _, _) in sorted(rows.items()):
        if name not in targets:
            problems.append(f'{page_name}:{number}: the table has {name}, the build has no such library')

    def allowed_links(t):
        if t.is_library() and t.name in rows:
            return rows[t.name][2]
        return t.links

    reach = {}

    def reachable(name):
        if name not in reach:
            reach[name] = {name}
            for link in allowed_links(targets[name]) if name in targets else ():
                reach[name] |= reachable(link)
        return reach[name]

    listed_by = {}
    for t in targets.values():
        for f in t.sources:
            listed_by.setdefault(f, set()).add(t.name)
    by_folder = {}
    for t in targets.values():
        by_folder.setdefault(t.folder, set()).add(t.name)

    def folder_targets(path):
        return by_folder.get(os.path.dirname(path) or '.', set())

    files = list(source_files(root))
    includes = {path: list(includes_of(root, path)) for path in files}

    # Whom a file is built for: the targets that list it; a header no target lists, the targets
    # of the files that include it (else of its folder); a source no target lists, no one.
    built_for = {path: set(listed_by.get(path, ())) for path in files}
    pending = [path for path in files if built_for[path]]
    while pending:
        path = pending.pop()
        for _, header in includes[path]:
            if header in listed_by or header not in built_for:
                continue
            if not built_for[path] <= built_for[header]:
                built_for[header] |= built_for[path]
                pending.append(header)
    for path in files:
        if not built_for[path] and path not in listed_by and path.endswith(HEADER_SUFFIXES):
            built_for[path] = set(folder_targets(path))

    def owners(header):
        """The targets a header is part of, for whoever includes it."""
        return listed_by.get(header) or folder_targets(header)

    def unit_of(path):
        return units.get(path, os.path.splitext(path)[0])

    graph = {}       # unit -> the units it includes, the excepted includes left out
    full_graph = {}  # the same with them
    first_include = {}
    layer_breaks = set()
    for path in files:
        unit = unit_of(path)
        graph.setdefault(unit, set())
        full_graph.setdefault(unit, set())
        own = built_for[path]
        for number, header in includes[path]:
            header_unit = unit_of(header)
            excepted = (path, header) in exceptions
            if header_unit != unit:
                full_graph[unit].add(header_unit)
                if not excepted:
                    graph[unit].add(header_unit)
                    first_include.setdefault((unit, header_unit), f'{path}:{number} includes {header}')
            if not own:
                continue  # no target lists it, so nothing builds it: no layer to keep
            theirs = owners(header)
            if not theirs:
                problems.append(f'{path}:{number}: includes {header}, which no target lists')
                continue
            for t in sorted(own):
                if reachable(t) & theirs:
                    continue
                if excepted:
                    layer_breaks.add((path, header))
                else:
                    problems.append(f'{path}:{number}: {t} may not include {header} '
                                    f'({" or ".join(sorted(theirs))}): {t} does not link it')

    for component in strongly_connected(graph):
        cycle = shortest_cycle(graph, component)
        steps = [first_include[(a, b)] for a, b in zip(cycle, cycle[1:])]
        problems.append(f'{steps[0].split(" ")[0]}: include cycle {" -> ".join(cycle)}: '
                        + '; '.join(steps))

    # An exception that no longer stands in for a broken rule is taken out of the page.
    component_of = {}
    for i, component in enumerate(strongly_connected(full_graph)):
        for unit in component:
            component_of[unit] = i
    for (path, header), number in sorted(exceptions.items()):
        present = any(h == header for _, h in includes.get(path, ()))
        a, b = (component_of.get(unit_of(x)) for x in (path, header))
        closes_cycle = a is not None and a == b
        if not present or ((path, header) not in layer_breaks and not closes_cycle):
            problems.append(f'{page_name}:{number}: the exception {path} -> {header} '
                            f'is no longer needed: remove it')
    return problems


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().split('\n')[2], file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    problems = check(root, argv[2], os.path.abspath(argv[3]))
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include rule(s) broken', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
