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
       architecture_names_test.py --check-self
The first form prints every missing name with its line and exits 1 if there
is one; the second checks the checker on a tree and a document of its own.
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


def paragraphs(lines):
    """(first line number, text) of each paragraph outside fenced blocks; a
    table row is a paragraph of its own, as a code span cannot leave it."""
    fenced = False
    start, block = 0, []
    for number, line in enumerate(lines + [""], 1):
        if line.startswith("```"):
            fenced = not fenced
        ends = fenced or line.startswith("```") or not line.strip() or line.startswith("|")
        if ends:
            if block:
                yield start, "\n".join(block)
            block = []
            if line.startswith("|") and not fenced:
                yield number, line
            continue
        if not block:
            start = number
        block.append(line)


def missing_names(tree, document):
    """(line, kind, name) of every missing name; a code span may run over a
    line break within its paragraph (Markdown reads it as a space); fenced
    blocks are not read."""
    with open(document, encoding="utf-8") as f:
        lines = f.read().split("\n")
    missing = []
    for first, text in paragraphs(lines):
        if text.count("`") % 2:
            missing.append((first, "unpaired backtick in", " ".join(text.split())[:60]))
            continue
        for span in re.finditer(r"`([^`]+)`", text):
            token = " ".join(span.group(1).split())
            kind = check_token(tree, token)
            if kind:
                missing.append((first + text.count("\n", 0, span.start()), kind, token))
    return missing


def report(document, missing):
    for number, kind, token in missing:
        print(f"{document}:{number}: {kind} `{token}` is not in the tree", file=sys.stderr)
    if missing:
        print(f"{len(missing)} name(s) of {document} not found; correct the document "
              "(or, for a name of the C library or the system, LIBRARY_NAMES)", file=sys.stderr)


# A small tree for the checker's own test: names in code, in comments, in
# strings, in docs/ and in a build tree.
SELF_TEST_TREE = {
    "Makefile": "# comment_in_makefile:\nbench: build\n\tbench/run.sh\n",
    "CMakeLists.txt": "add_executable(gapfinder-plain main.cpp)\n",
    "common/run_main.h": (
        "#pragma once\n"
        "// stale_name_in_comment, RunMain::stale_member\n"
        "/* stale_name_in_block\n   comment */\n"
        "struct RunMain {\n  int status;  // stale_member_comment\n};\n"
        "int run_main(const char* prefix = \"gapfinder-plain:\");\n"),
    "common/run_main.cpp": (
        "#include \"common/run_main.h\"\n"
        "const char* usage = R\"(--fixed raw_string_name)\";\n"
        "int separated = 1'000'000;  int after_separator = 0;\n"
        "int thousand = 1'000;  // stale_after_separator\n"
        "int run_main(const char*) { return getenv(\"VOF_THREADS\") != 0; }\n"),
    "python/voftools/__init__.py": "def profile():  # python_comment_name\n    return 'in_a_string'\n",
    "tools/plot-profile": "#!/usr/bin/python3\n# script_comment_name\nscript_name = 1\n",
    "docs/notes.h": "int only_in_docs;\n",
    "build/CMakeCache.txt": "",
    "build/only_built.h": "int only_in_build;\n",
}
SELF_TEST_PRESENT = [
    "RunMain", "RunMain::status", "run_main()", "run_main(argc, argv)", "raw_string_name",
    "after_separator", "in_a_string", "script_name", "VOF_THREADS", "gapfinder-plain",
    "gapfinder-plain:", "-plain", "--fixed", "make bench", "nm -C", "voftools.profile",
    "common/", "common/run_main.*", "common/run_*", "run_main.h", "python/voftools/",
    "tools/plot-profile", "CMakeLists.txt", "run_NAME(module)", "run_NAME", "pow",
    "pow(d2, 0.5)", "fscanf(\"%lf\")", "std::sort", "%0.Nf", "[0, n)", "/proc",
    "<build>/python/voftools", "build/bin/", "0.5", "|distance| <= max_distance",
    "status run_main", "run_main\nafter_separator",
]
SELF_TEST_MISSING = {
    "stale_name_in_comment": "identifier",
    "stale_name_in_block": "identifier",
    "RunMain::stale_member": "identifier",
    "RunMain::stale_member_comment": "identifier",
    "stale_after_separator": "identifier",
    "python_comment_name": "identifier",
    "script_comment_name": "identifier",
    "comment_in_makefile": "identifier",
    "only_in_docs": "identifier",
    "only_in_build": "identifier",
    "missing_call(a, b)": "identifier",
    "VOF_MISSING": "identifier",
    "common/missing.cpp": "path",
    "common/missing_*.h": "path",
    "missing_folder/": "path",
    "missing.h": "path",
    "voftools.missing": "dotted name",
    "--missing": "option",
    "vof-missing": "program or file name",
    "vof-missing:": "program or file name",
    "make missing": "make target",
    "vof-missing --fixed": "program",
    "status missing_word": "identifier",
    "missing\nover a line": "identifier",
}
# Lines with a backtick that pairs with none, each after a blank line.
SELF_TEST_UNPAIRED = ["| `run_main` | a cell's ` alone |", "A paragraph with an ` alone."]


def check_self():
    """The checker on a tree and a document of its own: exactly the names
    that the tree holds only in comments, in docs/, in a build tree or not
    at all are reported, each as its kind."""
    with tempfile.TemporaryDirectory() as scratch:
        for rel, text in SELF_TEST_TREE.items():
            os.makedirs(os.path.join(scratch, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(scratch, rel), "w", encoding="utf-8") as f:
                f.write(text)
        document = os.path.join(scratch, "docs", "architecture.md")
        with open(document, "w", encoding="utf-8") as f:
            for token in SELF_TEST_PRESENT + list(SELF_TEST_MISSING):
                f.write(f"A line naming `{token}`.\n")
            f.write("```\n`inside_a_fenced_block_is_not_read`\n```\n")
            for line in SELF_TEST_UNPAIRED:
                f.write(f"\n{line}\n| `RunMain` |\nAnd `status` after it.\n")
        found = {" ".join(token.split()): kind
                 for _, kind, token in missing_names(Tree(scratch), document)}
    expected = {" ".join(token.split()): kind for token, kind in SELF_TEST_MISSING.items()}
    expected.update({line: "unpaired backtick in" for line in SELF_TEST_UNPAIRED})
    if found != expected:
        print(f"reported though present: {sorted(set(found) - set(expected))}\n"
              f"not reported: {sorted(set(expected) - set(found))}\n"
              "reported as the wrong kind: "
              f"{sorted(t for t in expected if t in found and found[t] != expected[t])}",
              file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--check-self":
        return check_self()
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
