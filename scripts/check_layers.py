#!/usr/bin/env python3
"""Fails when a file of a lower layer includes a file of a higher one.

The layers are the README's ("Layers"); this script is their checked form. Run by ctest
(layer_check) and by hand: check_layers.py [source root]. Prints each include that breaks the
order with its file and line, and exits 1 when there is one.
"""
import os
import re
import sys

# Folders under src/ (platform/ as a whole) by layer, lowest first.
LAYERS = [
    ["platform"],
    ["core"],
    ["io"],
    ["lua", "console", "input", "app"],
    ["script", "render", "physics"],
    ["model", "anim", "world", "sound", "fx", "entity", "nav", "net"],
]
# Folders of one layer that must not include each other at all.
INDEPENDENT = {"script", "render", "physics"}
# Folders of one layer whose includes must form no cycle.
ACYCLIC = {"lua", "console", "input", "app"}
# The one part of core that platform/ uses.
PLATFORM_MAY_USE = {"include/quorblet/debug_system.h"}
# System libraries that only platform/ includes.
PLATFORM_LIBRARIES = re.compile(r"^\s*#\s*include\s*<(SDL|epoxy/|GL/|AL/|libav|libsw|jpeglib)")

# Exported headers by name: the first matching prefix names the folder they belong to; the rest
# are core's.
HEADER_OWNERS = [
    (("window_types", "registry."), "platform"),
    (("file", "pak.", "io_tool", "async_data_manager"), "io"),
    (("lua_engine",), "lua"),
    (("console_view",), "render"),  # the in-game console panel, drawn through the renderer
    (("console",), "console"),
    (("input",), "input"),
    (("application",), "app"),
    (("script", "scr_", "class_", "xsc_", "str_hash", "str_table", "empty_heap"), "script"),
    (("render", "shader", "rsd", "texture", "camera", "font", "light_engine", "tga"), "render"),
    (("phys", "coll"), "physics"),
    (("model_part",), "anim"),
    (("body_state",), "anim"),
    (("model_anim_", "mixed_anim_control"), "anim"),
    (("part_human",), "anim"),
    (("model", "data_item", "mesh", "async_model"), "model"),
    (("bone", "anim_", "byte_block", "body_command", "dyna_"), "anim"),
    (("bsp",), "world"),
    (("decal_manager",), "world"),
    (("sound",), "sound"),
    (("fx_",), "fx"),
    (("obj_entity",), "entity"),
    (("lan_", "net_", "ping_", "data_buffer"), "net"),
]

# Includes that still break the order, each to be removed with its cause; one that no longer
# occurs is reported too, so the list only shrinks.
KNOWN_EXCEPTIONS = {
    # Render stream data and the render configuration read model files and data items.
    ("render", "include/quorblet/model_manager.h"),
    ("render", "include/quorblet/model_file.h"),
    ("render", "include/quorblet/data_item.h"),
    ("render", "include/quorblet/data_item_file_model.h"),
    # The Direct3D stream data test rays and place skinned bones with the model code and skeletons.
    ("render", "include/quorblet/model_geometry.h"),
    ("render", "include/quorblet/model_box.h"),
    ("render", "include/quorblet/bone_skeleton.h"),
    # The debug shapes draw the collision shapes' records.
    ("render", "include/quorblet/collision_shapes.h"),
    # The sound device stand-in takes positions as the engine's vectors.
    ("platform", "include/quorblet/vector.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}


def owner(path):
    """The folder of LAYERS a file belongs to, or None."""
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform"
    if parts[0] == "src" and len(parts) > 2:
        return parts[1]
    if parts[:2] == ["include", "quorblet"]:
        for prefixes, folder in HEADER_OWNERS:
            if parts[2].startswith(prefixes):
                return folder
        return "core"
    return None


def resolve(root, includer, name):
    """The included file as the compiler finds it: beside the includer, then in include/, src/, platform/."""
    for folder in (os.path.dirname(includer), "include", "src", "platform"):
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def sources(root):
    for top in ("include", "src", "platform"):
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for file in sorted(files):
                if file.endswith((".h", ".cpp", ".c")):
                    yield os.path.relpath(os.path.join(folder, file), root)


def lines(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        yield from enumerate(text, 1)


def fault_of(source, target, target_path):
    """Why an include from folder source of target_path (in folder target) breaks the order, or None."""
    if (source, target_path) in KNOWN_EXCEPTIONS:
        return None
    if source == "platform":
        return None if target_path in PLATFORM_MAY_USE else "platform/ uses nothing above it but core's debug system"
    if RANK[target] > RANK[source]:
        return "a lower layer includes a higher one"
    if RANK[target] == RANK[source] and source in INDEPENDENT:
        return f"{source} and {target} are independent of each other"
    return None


def check(root):
    faults = []
    used_exceptions = set()
    edges = {}  # (folder, included folder) -> where first seen, for the cycle check
    for path in sources(root):
        source = owner(path)
        if source not in RANK:
            continue
        for number, line in lines(root, path):
            if source != "platform" and PLATFORM_LIBRARIES.match(line):
                faults.append(f"{path}:{number}: {line.strip()}: only platform/ uses the system's libraries")
            match = INCLUDE.match(line)
            target_path = resolve(root, path, match.group(1)) if match else None
            target = owner(target_path) if target_path else None
            if target not in RANK or target == source:
                continue
            where = f"{path}:{number}: {source} includes {target} ({match.group(1)})"
            if (source, target_path) in KNOWN_EXCEPTIONS:
                used_exceptions.add((source, target_path))
            fault = fault_of(source, target, target_path)
            if fault:
                faults.append(f"{where}: {fault}")
            elif source in ACYCLIC and target in ACYCLIC:
                edges.setdefault((source, target), where)
    for (source, target), where in sorted(edges.items()):
        if (target, source) in edges:
            faults.append(f"{where}: a cycle with {edges[(target, source)]}")
    for source, target_path in sorted(KNOWN_EXCEPTIONS - used_exceptions):
        faults.append(f"{source} no longer includes {target_path}: remove it from KNOWN_EXCEPTIONS")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layer order")
        return 1
    print("every include points to its own layer or a lower one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
