#!/usr/bin/env python3
"""Checks that check_layers.py finds each kind of fault in a small tree made here.

Each case adds one file to a tree that holds a few rooms' doors and sources, and expects the new
faults to name the break. Run by ctest (layer_check_faults).
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

BASE_TREE = {
    "include/quorblet/model.h": "",
    "include/quorblet/model_manager.h": "",
    "include/quorblet/obj_entity.h": '#include "quorblet/model.h"\n',
    "include/quorblet/bsp_tree.h": "",
    "include/quorblet/bsp_vis.h": "",
    "src/model/model.cpp": '#include "quorblet/bsp_tree.h"\n',
    "src/model/model_private.h": "",
    "src/world/bsp/bsp_tree.cpp": '#include "quorblet/model.h"\n',
    "src/model/README.md": "model.h model_manager.h",
    "src/world/bsp/README.md": "bsp_tree.h bsp_vis.h",
}

# The graph of the small tree: every edge it writes is used there.
MINI_GRAPH = """
model:     world/bsp~(bsp_tree)
world/bsp: model(model)
entity:    model(model)
world/terrain: world/bsp~?
""" + "".join(f"{room}:\n" for room in sorted(check_layers.TOP_LAYER - {"model", "world/bsp", "entity", "world/terrain"}))

# (file added, text, what a new fault says)
CASES = [
    ("src/world/bsp/reach.cpp", '#include "model/model_private.h"\n', "reaches into model's sources"),
    ("src/model/undeclared.cpp", '#include "quorblet/bsp_vis.h"\n', "bsp_vis is not a door of model -> world/bsp"),
    ("src/nav/path.cpp", '#include "quorblet/model.h"\n', "nav -> model is not in TOP_LAYER_GRAPH"),
    ("src/world/terrain/terrain.cpp", '#include "quorblet/bsp_tree.h"\n', "world/terrain -> world/bsp is only planned"),
    ("src/world/loose.cpp", "", "the world's sources live in one of its rooms"),
    ("src/core/low.cpp", '#include "quorblet/model.h"\n', "a lower layer includes a higher one"),
    ("include/quorblet/model_new.h", "", "does not name its door model_new.h"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class CheckLayersFinds(unittest.TestCase):
    def faults_with(self, extra, graph=None):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**BASE_TREE, **extra})
            saved = check_layers.TOP_LAYER_GRAPH, check_layers.KNOWN_EXCEPTIONS
            check_layers.TOP_LAYER_GRAPH, check_layers.KNOWN_EXCEPTIONS = graph or MINI_GRAPH, set()
            try:
                return set(check_layers.check(root))
            finally:
                check_layers.TOP_LAYER_GRAPH, check_layers.KNOWN_EXCEPTIONS = saved

    def test_each_break_of_the_rooms(self):
        base = self.faults_with({})
        self.assertEqual(base, set())
        for path, text, expected in CASES:
            with self.subTest(path=path):
                new = self.faults_with({path: text}) - base
                self.assertTrue(any(expected in fault for fault in new), f"{expected!r} not in {sorted(new)}")

    def test_the_graph_itself(self):
        graph = MINI_GRAPH
        cases = [
            # a written door nothing includes, and a written edge nothing uses
            (graph.replace("model(model)\nentity", "model(model model_manager)\nentity"),
             "the door model_manager is no longer used"),
            (graph.replace("entity:    model(model)", "entity:    model(model) world/bsp(bsp_tree)"),
             "entity -> world/bsp is no longer used"),
            # a call back up a cycle through an implementation header
            (graph.replace("world/bsp~(bsp_tree", "world/bsp~(bsp_vis bsp_tree"), "through interfaces only, not bsp_vis"),
            # both directions written as forward edges
            (graph.replace("world/bsp~(bsp_tree", "world/bsp(bsp_tree"), "a cycle without a call back"),
        ]
        base = self.faults_with({})
        for changed, expected in cases:
            with self.subTest(expected=expected):
                new = self.faults_with({}, changed) - base
                self.assertTrue(any(expected in fault for fault in new), f"{expected!r} not in {sorted(new)}")


if __name__ == "__main__":
    unittest.main()
