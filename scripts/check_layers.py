#!/usr/bin/env python3
"""Fails when an include breaks the engine's order of layers, or the top layer's declared graph.

The layers are the README's ("Layers"); this script is their checked form. Below the top layer a
file includes its own layer or lower ones. Inside the top layer each room (a folder, or two that
are one subsystem pair) includes another room only along an edge of TOP_LAYER_GRAPH and only
through the doors (exported headers) that edge names, never another room's src/ files. Run by
ctest (layer_check) and by hand: check_layers.py [source root]. Prints each fault with its file
and line, and exits 1 when there is one.
"""
import os
import re
import sys

# Folders under src/ (platform/ as a whole) by layer, lowest first; the top layer by room.
LAYERS = [
    ["platform"],
    ["core"],
    ["io"],
    ["lua", "console", "input", "app"],
    ["script", "render", "physics"],
    ["model", "world/bsp", "world/terrain", "world/light", "world/decal", "sound", "fx", "entity",
     "objphys", "nav", "net"],
]
TOP_LAYER = set(LAYERS[-1])
# The source folders of each top-layer room. Models and animation are one room: one subsystem pair,
# whose skeletons live in model files and whose models are made of skeletons.
ROOM_FOLDERS = {room: [f"src/{room}"] for room in TOP_LAYER}
ROOM_FOLDERS["model"] = ["src/model", "src/anim"]
# Folders of one layer that must not include each other at all.
INDEPENDENT = {"script", "render", "physics"}
# Folders of one layer whose includes must form no cycle.
ACYCLIC = {"lua", "console", "input", "app"}
# The one part of core that platform/ uses.
PLATFORM_MAY_USE = {"include/quorblet/debug_system.h"}
# System libraries that only platform/ includes.
PLATFORM_LIBRARIES = re.compile(r"^\s*#\s*include\s*<(SDL|epoxy/|GL/|AL/|libav|libsw|jpeglib)")

# The top layer's declared graph, one room a line (a line may continue indented): each entry
# "target(doors)" names a room this room may include and the doors (exported headers, without ".h")
# it may include there. "~" after a target marks a call back up a cycle the engine's design needs:
# such an edge goes through the abstract interfaces of INTERFACE_DOORS only, and the edges without
# "~" form no cycle. "?" marks an edge planned for a room still being built: it allows no include
# until it is written out with its doors. A written edge or door that nothing uses fails, so the
# graph changes only on purpose.
TOP_LAYER_GRAPH = """
model:         entity~(obj_entity) fx~(fx_manager) objphys~(physics_object) sound(sound_manager)
               world/bsp~(bsp_tree bsp_ray_hit bsp_phys_level bsp_model) world/decal~(decal_manager)
world/bsp:     model(model model_coll model_def model_makeup model_lod model_manager model_skin model_static)
               entity~(obj_entity) sound(sound_level) world/terrain(terrain terrain_kinds terrain_grass) world/light? world/decal?
               nav(area_path_finder path_finder path_grid)
world/terrain: world/bsp~(bsp_ray_hit) world/light(light_base)
world/light:   world/bsp~(bsp_tree bsp_ray_hit) world/decal(decal_shadow_maps) model?
world/decal:   model(mesh model_manager model_static) world/bsp~(bsp_tree bsp_model) entity~(obj_entity)
sound:
fx:            model(bone_fx bone_skeleton bone_static mesh model model_makeup model_manager model_mesh model_part model_skin)
               sound? world/bsp~(bsp_tree bsp_ray_hit bsp_model) world/light? world/decal(decal_projection)
entity:        model(bone_light bone_static model model_manager model_mesh model_part_owner) objphys(physics_object)
               world/bsp(bsp_entity_links bsp_flush bsp_ray_hit bsp_tree) fx(fx_manager) sound? nav?
objphys:       model? world/bsp(bsp_model bsp_tree bsp_ray_hit bsp_entity_links) world/terrain(terrain) entity~(obj_entity entity_physics)
nav:           world/bsp~(bsp_tree bsp_ray_hit) entity~?
net:           entity(obj_manager)
"""
# The abstract interfaces that calls up a cycle go through, by the room that owns them: the
# entity's virtual operations and the service entities ask of object physics (which object physics
# installs), the level's queries through g_bsp (with their records and the solvers'
# view of the level), the sound manager, the effect manager, the model base class, the physics body
# a model moves, the decal manager as models see it.
INTERFACE_DOORS = {
    "entity": {"obj_entity", "entity_physics"},
    "world/bsp": {"bsp_tree", "bsp_ray_hit", "bsp_phys_level", "bsp_model"},
    "sound": {"sound_manager"},
    "fx": {"fx_manager"},
    "model": {"model"},
    "objphys": {"physics_object"},
    "world/decal": {"decal_manager"},
}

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
    (("light_",), "world/light"),
    (("physics_object",), "objphys"),  # the game object's body, as models move it
    (("phys", "coll"), "physics"),
    (("model", "data_item", "mesh", "async_model", "bone", "anim_", "byte_block", "body_",
      "dyna_", "mixed_anim_control", "part_human", "limb_solver"), "model"),
    (("bsp",), "world/bsp"),
    (("terrain",), "world/terrain"),
    (("decal_",), "world/decal"),
    (("sound",), "sound"),
    (("fx_",), "fx"),
    (("obj_entity", "obj_manager", "entity_", "game_save"), "entity"),
    (("lan_", "net_", "ping_", "data_buffer"), "net"),
    (("path_", "area_path", "level_map"), "nav"),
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
GRAPH_ENTRY = re.compile(r"([\w/]+)(~?)(\??)(?:\(([^)]*)\))?")


class Edge:
    """A declared edge of the top layer's graph."""

    def __init__(self, back, planned, doors):
        self.back = back
        self.planned = planned
        self.doors = doors


def parse_graph(text):
    """{room: {target room: Edge}} from TOP_LAYER_GRAPH's lines."""
    graph = {}
    room = None
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line[0].isspace():
            room, line = line.split(":", 1)
            graph[room] = {}
        for target, back, planned, doors in GRAPH_ENTRY.findall(line):
            graph[room][target] = Edge(back == "~", planned == "?", set(doors.split()))
    return graph


def owner(path):
    """The folder (the room, in the top layer) of LAYERS a file belongs to, or None."""
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform"
    if parts[0] == "src" and len(parts) > 2:
        if parts[1] == "anim":
            return "model"
        if parts[1] == "world":
            return "/".join(parts[1:3]) if len(parts) > 3 else "world"
        return parts[1]
    if parts[:2] == ["include", "quorblet"]:
        for prefixes, folder in HEADER_OWNERS:
            if parts[2].startswith(prefixes):
                return folder
        return "core"
    return None


def door(path):
    """An exported header's door name: its file name without ".h"."""
    return os.path.basename(path)[:-2] if path.startswith("include/quorblet/") else None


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


def room_fault(graph, source, target, target_path):
    """Why an include from one top-layer room into another breaks the declared graph, or None."""
    if not target_path.startswith("include/"):
        return f"{source} reaches into {target}'s sources: include one of its doors (include/quorblet/)"
    edge = graph.get(source, {}).get(target)
    if edge is None:
        return f"{source} -> {target} is not in TOP_LAYER_GRAPH"
    if edge.planned:
        return f"{source} -> {target} is only planned: write it out in TOP_LAYER_GRAPH with its doors"
    if door(target_path) not in edge.doors:
        return f"{door(target_path)} is not a door of {source} -> {target} in TOP_LAYER_GRAPH"
    return None


def forward_cycle(graph):
    """A cycle of edges without "~", as a list of rooms, or None."""
    state = {}

    def visit(room, path):
        state[room] = "open"
        for target, edge in graph.get(room, {}).items():
            if edge.back:
                continue
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = visit(target, path + [target])
                if cycle:
                    return cycle
        state[room] = "done"
        return None

    for room in graph:
        if room not in state:
            cycle = visit(room, [room])
            if cycle:
                return cycle
    return None


def graph_faults(graph, doors_of, used):
    """Faults of the declared graph itself: unknown rooms and doors, interfaces, cycles, unused parts."""
    faults = []
    for room in sorted(TOP_LAYER - set(graph)):
        faults.append(f"TOP_LAYER_GRAPH has no line for {room}")
    for room, edges in sorted(graph.items()):
        for target, edge in sorted(edges.items()):
            where = f"TOP_LAYER_GRAPH {room} -> {target}"
            if room not in TOP_LAYER or target not in TOP_LAYER or room == target:
                faults.append(f"{where}: not an edge between two top-layer rooms")
                continue
            for name in sorted(edge.doors - doors_of.get(target, set())):
                faults.append(f"{where}: {name} is not an exported header of {target}")
            if edge.back:
                for name in sorted(edge.doors - INTERFACE_DOORS.get(target, set())):
                    faults.append(f"{where}: a call back up a cycle goes through interfaces only, not {name}")
            if edge.planned and edge.doors:
                faults.append(f"{where}: a planned edge names no doors")
            if edge.planned:
                continue
            if not any(key[:2] == (room, target) for key in used):
                faults.append(f"{where} is no longer used: remove it")
                continue
            for name in sorted(edge.doors - {key[2] for key in used if key[:2] == (room, target)}):
                faults.append(f"{where}: the door {name} is no longer used: remove it")
    cycle = forward_cycle(graph)
    if cycle:
        faults.append(f"TOP_LAYER_GRAPH: a cycle without a call back through an interface: {' -> '.join(cycle)}")
    return faults


def readme_faults(root, doors_of):
    """Each top-layer folder on disk has a README.md that names every door of its room."""
    faults = []
    for room in sorted(TOP_LAYER):
        folders = [folder for folder in ROOM_FOLDERS[room] if os.path.isdir(os.path.join(root, folder))]
        texts = []
        for folder in folders:
            readme = os.path.join(root, folder, "README.md")
            if not os.path.isfile(readme):
                faults.append(f"{folder} has no README.md saying what the room holds and which headers are its doors")
                continue
            with open(readme, encoding="utf-8") as text:
                texts.append(text.read())
        if not texts:
            continue
        for name in sorted(doors_of.get(room, set())):
            if not any(f"{name}.h" in text for text in texts):
                faults.append(f"{room}: the README of {' or '.join(folders)} does not name its door {name}.h")
    return faults


def check(root):
    faults = []
    used_exceptions = set()
    edges = {}  # (folder, included folder) -> where first seen, for the cycle check
    graph = parse_graph(TOP_LAYER_GRAPH)
    used_doors = set()  # (room, target room, door)
    doors_of = {}
    for path in sources(root):
        if path.startswith("include/quorblet/") and owner(path) in TOP_LAYER:
            doors_of.setdefault(owner(path), set()).add(door(path))
    for path in sources(root):
        source = owner(path)
        if source == "world":
            faults.append(f"{path}: the world's sources live in one of its rooms (src/world/bsp, terrain, light, decal)")
            continue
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
            if not fault and source in TOP_LAYER and target in TOP_LAYER:
                fault = room_fault(graph, source, target, target_path)
                used_doors.add((source, target, door(target_path)))
            if fault:
                faults.append(f"{where}: {fault}")
            elif source in ACYCLIC and target in ACYCLIC:
                edges.setdefault((source, target), where)
    for (source, target), where in sorted(edges.items()):
        if (target, source) in edges:
            faults.append(f"{where}: a cycle with {edges[(target, source)]}")
    for source, target_path in sorted(KNOWN_EXCEPTIONS - used_exceptions):
        faults.append(f"{source} no longer includes {target_path}: remove it from KNOWN_EXCEPTIONS")
    faults += graph_faults(graph, doors_of, used_doors)
    faults += readme_faults(root, doors_of)
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the order of layers and rooms")
        return 1
    print("every include points to its own layer or a lower one, and along the top layer's declared graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
