"""help(oskloader) is readable and the type stubs declare exactly what the module has."""
import ast
import inspect
import os
import pydoc

import oskloader

STUBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python",
                     "oskloader.pyi")
CLASSES = ("Error", "Frame", "Group", "Sequence")


def public(names):
    return {n for n in names if not n.startswith("_")}


def stub_tree():
    tree = ast.parse(open(STUBS).read())
    functions = {n.name for n in tree.body if isinstance(n, ast.FunctionDef)}
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
    return functions, classes


def members_of(node):
    out = set()
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            out.add(item.name)
        elif isinstance(item, ast.AnnAssign):
            out.add(item.target.id)
    return out


def test_every_public_name_is_documented():
    assert "numpy" in oskloader.__doc__ and pydoc.render_doc(oskloader)
    for name in public(dir(oskloader)):
        item = getattr(oskloader, name)
        assert inspect.getdoc(item), name
        if inspect.isclass(item) and name != "Error":
            for member in public(vars(item)):
                assert inspect.getdoc(getattr(item, member)), f"{name}.{member}"


def test_stubs_match_the_module():
    functions, classes = stub_tree()
    module_names = public(dir(oskloader))
    assert set(classes) == set(CLASSES)
    assert functions == module_names - set(CLASSES)
    for name in CLASSES:
        if name == "Error":
            continue
        dunders = {"__contains__", "__getitem__", "__len__", "__iter__", "__enter__", "__exit__"}
        if name == "Sequence":  # the one class Python code constructs
            dunders.add("__init__")
        real = public(vars(getattr(oskloader, name))) | (dunders & set(vars(getattr(oskloader, name))))
        assert members_of(classes[name]) == real, name
