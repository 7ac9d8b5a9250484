#!/usr/bin/python3
"""Every name in backticks in docs/architecture.md is in the tree.

A path must exist (a trailing '/' for a folder, '*' matched as a glob, a bare
file name anywhere in the tree); a project identifier, environment variable,
program, message prefix or option must occur in the code of the sources
outside docs/ (C++ and Python with their comments left out, so a name that
only a stale comment still mentions does not count); `make X` must be a
target of the Makefile. Formats, numbers, expressions, system paths and the
build tree's paths are not names of the tree and are passed over; the names
of the C and C++ libraries and the system that the document may use without
the code using them are listed in LIBRARY_NAMES.

Usage: architecture_names_test.py SOURCE_DIR [DOCUMENT]
       architecture_names_test.py --check-self SOURCE_DIR
The first form prints every missing name with its line and exits 1 if there
is one; the second checks the checker on a document of its own.
"""

import fnmatch
import io
import os
import re
import sys
import tempfile
import tokenize

# Names of the C library, POSIX, the C++ and Python standard libraries and
# the system, accepted without being looked for in the code.
LIBRARY_NAMES = {
    "fscanf", "fprintf", "printf", "snprintf", "strtod", "pow", "getline",
    "fmemopen", "mmap", "read", "write", "sigaction", "pause", "_exit",
    "fork", "sysconf", "pthread_atfork", "FILE",
    "std::sort", "std::stable_sort", "std::to_chars",
    "os.fsencode", "ValueError", "OSError", "UserWarning",
}
# The system's commands whose command lines the document shows.
COMMANDS = {"make", "nm", "ulimit", "man", "awk", "ctest", "cmake"}

# Files whose names end so are named as files; anything else with a dot is a
# dotted name (voftools.profile) or a program (gapfinder.out).
FILE_ENDINGS = (".h", ".cpp", ".py", ".pyi", ".md", ".sh", ".cmake", ".awk",
                ".txt", ".1", ".typed", ".json", ".csv")
# A placeholder in a pattern of names (register_NAME).
PLACEHOLDER = "NAME"

IDENTIFIER = r"[A-Za-z_][A-Za-z0-9_]*"
QUALIFIED = re.compile(rf"^{IDENTIFIER}(::{IDENTIFIER})*$")
DOTTED = re.compile(rf"^{IDENTIFIER}(\.{IDENTIFIER})+$")
CALL = re.compile(rf"^({IDENTIFIER}(?:::{IDENTIFIER})*)\(.*\)$")
PROGRAM = re.compile(r"^[A-Za-z0-9_]+([.-][A-Za-z0-9_]+)+:?$")
OPTION = re.compile(r"^--?[A-Za-z][A-Za-z0-9-]*$")


def skipped_dir(path, name):
    """Hidden folders, build trees and CTest's leftovers are not the tree."""
    return (name.startswith(".") or name == "Testing"
            or os.path.exists(os.path.join(path, name, "CMakeCache.txt")))


def tree_files(root):
    """Every file of the tree, relative to its root, build trees left out."""
    files = []
    for path, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not skipped_dir(path, d))
        rel = os.path.relpath(path, root)
        for name in sorted(names):
            files.append(name if rel == "." else os.path.join(rel, name))
    return files


def cpp_code(text):
    """C++ text without its comments (strings, raw strings and digit
    separators kept as they are)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            open_paren = text.find("(", i + 2)
            delimiter = ")" + text[i + 2:open_paren] + '"'
            end = text.find(delimiter, open_paren)
            end = n if end < 0 else end + len(delimiter)
            out.append(text[i:end])
            i = end
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def python_code(text):
    """Python text without its comments; as it is if it does not tokenize."""
    try:
        tokens = [t for t in tokenize.generate_tokens(io.StringIO(text).readline)
                  if t.type != tokenize.COMMENT]
        return tokenize.untokenize(tokens)
    except (tokenize.TokenError, SyntaxError, IndentationError):
        return text


def hash_code(text):
    """Shell, CMake, awk and make text without its whole-line comments."""
    return "\n".join(line for line in text.splitlines()
                     if not line.lstrip().startswith("#") or line.startswith("#!"))


def source_code(root, files, left_out):
    """The code of every source file outside docs/, joined."""
    parts = []
    for rel in files:
        if rel.startswith("docs" + os.sep) or os.path.abspath(os.path.join(root, rel)) == left_out:
            continue
        name = os.path.basename(rel)
        path = os.path.join(root, rel)
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        first_line = text.split("\n", 1)[0]
        if name.endswith((".h", ".cpp")):
            parts.append(cpp_code(text))
        elif name.endswith((".py", ".pyi")) or (first_line.startswith("#!") and "python" in first_line):
            parts.append(python_code(text))
        elif (name.endswith((".cmake", ".sh", ".awk")) or name in ("CMakeLists.txt", "Makefile")
              or first_line.startswith("#!")):
            parts.append(hash_code(text))
    return "\n".join(parts)


class Tree:
    def __init__(self, root, left_out=None):
        self.root = root
        self.files = tree_files(root)
        self.dirs = {os.path.dirname(f) for f in self.files}
        self.dirs |= {d for f in list(self.dirs) for d in parent_dirs(f)}
        self.dir_names = {os.path.basename(d) for d in self.dirs}
        self.file_names = {os.path.basename(f) for f in self.files}
        self.code = source_code(root, self.files, left_out)
        self.words = set(re.findall(IDENTIFIER, self.code))
        with open(os.path.join(root, "Makefile"), encoding="utf-8") as f:
            self.make_targets = set(re.findall(r"^([A-Za-z0-9_-]+)\s*:", f.read(), re.M))

    def has_word(self, name):
        if PLACEHOLDER in name:
            pattern = re.compile(r"\b" + r"\w+".join(map(re.escape, name.split(PLACEHOLDER))) + r"\b")
            return pattern.search(self.code) is not None
        return name in self.words

    def has_text(self, text):
        """text in the code, not as part of a longer name or option."""
        pattern = r"(?<![\w-])" + re.escape(text) + r"(?![\w-])"
        return re.search(pattern, self.code) is not None

    def has_module(self, name):
        """A Python package or module of the tree."""
        return name in self.dir_names or f"{name}.py" in self.file_names

    def has_ending(self, text):
        """text as the end of a longer name."""
        return re.search(r"\w" + re.escape(text) + r"(?![\w-])", self.code) is not None

    def has_path(self, path):
        path = path.rstrip("/")
        if path in self.dirs or path in self.files:
            return True
        if "/" not in path:
            return any(fnmatch.fnmatchcase(os.path.basename(f), path) for f in self.files)
        if any(ch in path for ch in "*?["):
            return any(fnmatch.fnmatchcase(f, path) for f in self.files)
        return False


def parent_dirs(path):
    while path:
        yield path
        path = os.path.dirname(path)


def looks_like_path(token):
    return "/" in token or token.endswith(FILE_ENDINGS) or token.endswith(".*")


def check_words(tree, words):
    """A command line (`make bench`, `vof-profile --fixed`) or words of
    prose (`u v w weight`, every identifier among them checked)."""
    if words[0] == "make":
        return None if all(w in tree.make_targets for w in words[1:]) else "make target"
    if words[0] in COMMANDS:
        return None
    if PROGRAM.match(words[0]):
        if not tree.has_text(words[0]):
            return "program"
        options = [w for w in words[1:] if w.startswith("--")]
        return None if all(tree.has_text(o) for o in options) else "option"
    names = [w for w in words if QUALIFIED.match(w) and w not in LIBRARY_NAMES]
    return None if all(tree.has_word(w) for w in names) else "identifier"


def check_token(tree, token):
    """None if the token is in the tree or is not a name of the tree, else
    what kind of name is missing."""
    token = token.strip()
    call = CALL.match(token)
    if call:
        token = call.group(1)  # a call's arguments are the document's own
    if not token or "%" in token or token[0] in "\"'[|(<" or re.match(r"^-?[0-9.]+$", token):
        return None  # formats, quoted text, intervals, numbers
    if token.startswith("/") or token.split("/")[0] in ("build", "<build>"):
        return None  # the system's paths and the build tree's
    if " " in token:
        return check_words(tree, token.split())
    if looks_like_path(token):
        return None if tree.has_path(token) else "path"
    token = token.rstrip("*&")
    if token in LIBRARY_NAMES:
        return None
    if QUALIFIED.match(token):
        return None if all(tree.has_word(part) for part in token.split("::")) else "identifier"
    if DOTTED.match(token):
        # A module's member (voftools.profile) or a program (gapfinder.out).
        first, rest = token.split(".", 1)
        members = tree.has_module(first) and all(tree.has_word(p) for p in rest.split("."))
        return None if members or tree.has_text(token) else "dotted name"
    if OPTION.match(token):
        # An option, or the ending of names (`-plain` of gapfinder-plain).
        return None if tree.has_text(token) or tree.has_ending(token) else "option"
    if PROGRAM.match(token):
        return None if tree.has_text(token.rstrip(":")) else "program or file name"
    return None  # prose in backticks (an expression, a list of columns)


def missing_names(tree, document):
    missing = []
    with open(document, encoding="utf-8") as f:
        lines = f.read().split("\n")
    fenced = False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        for token in re.findall(r"`([^`]+)`", line):
            kind = check_token(tree, token)
            if kind:
                missing.append((number, kind, token))
    return missing


def report(document, missing):
    for number, kind, token in missing:
        print(f"{document}:{number}: {kind} `{token}` is not in the tree", file=sys.stderr)
    if missing:
        print(f"{len(missing)} name(s) of {document} not found; correct the document "
              "(or, for a name of the C library or the system, LIBRARY_NAMES)", file=sys.stderr)


def check_self(root):
    """The checker on a document naming real things of the tree, the library
    and prose, and one missing thing of every kind; exactly the missing ones
    must be reported. The missing names are put together here so that this
    file, which is left out of the search anyway, does not hold them whole."""
    bogus = "no_such_"
    missing = {
        f"{bogus}function": "identifier",
        f"{bogus}type::member": "identifier",
        f"run_main::{bogus}member": "identifier",
        f"{bogus}call(a, b)": "identifier",
        f"VOF_{bogus.upper()}VARIABLE": "identifier",
        f"common/{bogus}file.cpp": "path",
        f"common/{bogus}*.h": "path",
        f"{bogus}folder/": "path",
        f"{bogus}file.h": "path",
        f"voftools.{bogus}function": "dotted name",
        f"--{bogus.replace('_', '-')}option": "option",
        f"vof-{bogus.replace('_', '-')}program": "program or file name",
        f"make {bogus.replace('_', '-')}target": "make target",
    }
    present = ["run_main", "ToolError::status", "run_main()", "common/", "common/run_main.*",
               "common/table_reader_*", "tests/*.cmake", "CMakeLists.txt", "run_main.cpp",
               "VOF_THREADS", "gapfinder.out", "gapfinder-plain:", "--fixed", "make bench",
               "nm -C", "voftools.profile", "register_NAME(module)", "pow", "pow(d2, 0.5)",
               "fscanf(\"%lf\")", "std::sort", "%0.Nf", "[0, n)", "u v w weight", "/proc",
               "<build>/python/voftools", "0.5", "|distance| <= max_distance"]
    with tempfile.TemporaryDirectory() as scratch:
        document = os.path.join(scratch, "names.md")
        with open(document, "w", encoding="utf-8") as f:
            for token in present + list(missing):
                f.write(f"A line naming `{token}`.\n")
            f.write("```\n`inside_a_fenced_block_is_not_read`\n```\n")
        tree = Tree(root, left_out=os.path.abspath(__file__))
        found = {token: kind for _, kind, token in missing_names(tree, document)}
    if found != missing:
        wrongly_missing = sorted(set(found) - set(missing))
        not_reported = sorted(set(missing) - set(found))
        wrong_kind = sorted(t for t in missing if t in found and found[t] != missing[t])
        print(f"reported though present: {wrongly_missing}\nnot reported: {not_reported}\n"
              f"reported as the wrong kind: {wrong_kind}", file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--check-self":
        return check_self(argv[2])
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
    document = argv[2] if len(argv) == 3 else os.path.join(root, "docs", "architecture.md")
    tree = Tree(root, left_out=os.path.abspath(__file__))
    missing = missing_names(tree, document)
    report(document, missing)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
