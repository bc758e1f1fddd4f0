// "FxClasses.ini", carried inside the library.
#include "fx/fx_class_table_text.h"

// Keeps a complete class script in memory as one constant string, with its file-style name and its
// byte length beside it. Nothing here parses the script; whoever reads it needs the text and the
// length together. In the text a DefineClass line opens a class, and the DefineClassCompatible and
// DefineProp lines after it belong to that class until the next DefineClass. Both base classes,
// whose parent is 0, come before the classes that name them as parent, and the effects come before
// the modifiers that list them as compatible, so keep that order when adding a class.
const char kFxClassTableName[] = "FxClasses.ini";

// In a raw string the compiler expands no macros and processes no escapes: CLASSID_CFXPS stays a
// word, so renaming the C++ constant leaves it behind, and \"\" keeps its backslashes for the
// script's reader. A C++ comment put inside would become script text. Each N or S in a property's
// format takes one default, in order: "N(time key), N(min), N(max)<" pairs with "0, 10, 10".
// Formats that start with a time key end in '<'. The FXLife line is repeated in full under several
// classes, so a new default must be entered in each. MODFADERInit's 3 equals FADE_COLOR |
// FADE_ALPHA, 1 + 2.
const char kFxClassTableText[] = R"FXCLASSES(
-- effect classes
DefineClass(CLASSID_CFXBASE, 0, "CFXBASE", "fx base class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")

DefineClass(CLASSID_CFXONE, CLASSID_CFXBASE, "CFXONE", "one fx test class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")
DefineProp("XOColor", "N(red), N(green), N(blue), N(alpha)", "sphere color", PBROWSER_NONE, "1.000000, 1.000000, 1.000000, 1.000000")

DefineClass(CLASSID_CFXPS, CLASSID_CFXBASE, "CFXPS", "standard particle system class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")
DefineProp("PSParticles", "N(max particles)", "maximum number of particles", 0, "16")
DefineProp("PSGForce", "N(X), N(Y), N(Z)", "gravity force", 0, "0, 0, 0")
DefineProp("PSWindScale", "N(scale)", "wind influence", 0, "0")
DefineProp("PSFriction", "N(type), N(factor)", "friction type (0 none, 1 factor, 2 squared, 3 cubed) and factor", 0, "0, 0")
DefineProp("PSColision", "N(mode), N(coefficient), N(jitter)", "collision with the level", 0, "0, 1, 0")
DefineProp("PSRotAdd", "N(time key), N(rotation)<", "2d rotation additive keys", PBROWSER_GONE, "0, 0")
DefineProp("PSSize", "N(time key), N(size)<", "particle size keys", PBROWSER_GONEP, "0, 1")
DefineProp("PSSizeLoop", "N(loop)", "size keys loop", 0, "0")
DefineProp("PSColor", "N(time key), N(red), N(green), N(blue), N(alpha)<", "particle color keys", PBROWSER_GRGBA, "0, 1, 1, 1, 1")
DefineProp("PSColorLoop", "N(loop)", "color keys loop", 0, "0")
DefineProp("PSColorUse", "N(color), N(alpha), N(spawn color), N(spawn alpha), N(spawn color jitter), N(spawn alpha jitter)", "how colors are used", 0, "1, 1, 0, 0, 0, 0")
DefineProp("PSBaseColor", "N(red), N(green), N(blue), N(alpha)", "base color", PBROWSER_GRGBA, "1, 1, 1, 1")
DefineProp("PSLighting", "N(mode)", "lighting (0 none, 1 ambient, 2 lightmap)", 0, "0")
DefineProp("PSGenerator", "N(mode)", "full container (0 wait, 1 replace oldest, 2 replace random)", 0, "0")
DefineProp("PSBurst", "N(min), N(max), N(time)", "burst at play", 0, "0, 0, 0")
DefineProp("PSDebit", "N(time key), N(debit)<", "particles per second keys", PBROWSER_GONE, "0, 10")
DefineProp("PSLife", "N(time key), N(min), N(max)<", "particle life keys", PBROWSER_GTWOP, "0, 10, 10")
DefineProp("PSShapeType", "N(type)", "spawn shape (0 box, 1 sphere, 2 ellipse)", 0, "0")
DefineProp("PSShapeBox", "N(X), N(Y), N(Z)", "spawn box size", 0, "0, 0, 0")
DefineProp("PSShapeSphere", "N(hot spot), N(fall off)", "spawn sphere radii", 0, "0, 0")
DefineProp("PSVelType", "N(type)", "velocity type (0 box, 1 cone, 2 outward)", 0, "0")
DefineProp("PSVelBox", "N(X), N(Y), N(Z), N(jitter X), N(jitter Y), N(jitter Z)", "velocity box", 0, "0, 0, 0, 0, 0, 0")
DefineProp("PSVelCone", "N(angle), N(min speed), N(max speed), N(offset)", "velocity cone", 0, "0, 0, 0, 0")
DefineProp("PSVelMul", "N(time key), N(factor)<", "velocity multiplier keys", PBROWSER_GONE, "0, 1")
DefineProp("PSVelInherit", "N(factor)", "inherited velocity", 0, "0")
DefineProp("PSScale", "N(time key), N(min), N(max)<", "particle scale keys", PBROWSER_GTWOP, "0, 1, 1")
DefineProp("PSFlip", "N(flags)", "mirror u, mirror v, random rotation sense", 0, "0")
DefineProp("PSRotation", "N(on), N(min), N(max)", "initial rotation", 0, "0, 0, 0")
DefineProp("PSType", "N(type)", "drawing (0 quads, 1 line sprites)", 0, "0")
DefineProp("PSSpace", "N(space)", "space (0 world, 1 local)", 0, "0")
DefineProp("PSProject", "N(projection)", "facing (0 camera, 1 world XZ, 2 fx XZ, 3 fx Z axis)", 0, "0")
DefineProp("PSShader", "S(shader name)", "shader name used to draw particles", 0, "\"\"")
DefineProp("PSAnimation", "N(loop), N(in seconds)", "rectangle animation", 0, "1, 0")
DefineProp("PSRect", "N(time key), N(left), N(top), N(right), N(bottom)<", "animation rectangle keys (in the texture)", PBROWSER_MAPPING, "0, 0, 0, 1, 1")

DefineClass(CLASSID_CFXGS, CLASSID_CFXBASE, "CFXGS", "standard geometric particle system class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")
DefineProp("GSSize", "N(time key), N(X), N(Y), N(Z)<", "particle size keys", PBROWSER_GTHREEP, "0, 1, 1, 1")

DefineClass(CLASSID_CFXG, CLASSID_CFXBASE, "CFXG", "single geometric particle class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")
DefineProp("GModel", "S(model name)", "model to use", 0, "")

DefineClass(CLASSID_CFXL, CLASSID_CFXBASE, "CFXL", "single linesprite particle class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")

DefineClass(CLASSID_CFXBS, CLASSID_CFXBASE, "CFXBS", "breaking system class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")

DefineClass(CLASSID_CFXPOOL, CLASSID_CFXBASE, "CFXPOOL", "pool class", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")
DefineProp("FXLife", "N(min), N(max), N(life cycles), N(auto play), N(selfremove), N(selffreeze)", "fx life options", 0, "36000, 36000, 1, 1, 1, 0")

DefineClass(CLASSID_CFXTRAIL, CLASSID_CFXBASE, "CFXTRAIL", "fx trail to link in models", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")

DefineClass(CLASSID_CFXSPARKS, CLASSID_CFXBASE, "CFXSPARKS", "special sparks particle system", 0)
DefineProp("FXAbout", "S()", "info about this fx", PBROWSER_NONE, "\"\"")

-- modifier classes
DefineClass(CLASSID_CMODBASE, 0, "CMODBASE", "mod base class", 0)
DefineClassCompatible(CLASSID_CFXBASE)

DefineClass(CLASSID_CMODTRAIL, CLASSID_CMODBASE, "CMODTRAIL", "mod trail for cFXG", 0)
DefineClassCompatible(CLASSID_CFXG)
DefineProp("MODTRAILInit", "N(life), N(step), N(particles)", "trail nodes", PBROWSER_NONE, "0.2, 0.02, 10")
DefineProp("MODTRAILDraw", "N(size), N(red), N(green), N(blue), S(shader name)", "trail drawing", PBROWSER_NONE, "0.2, 1, 1, 1, \"\"")

DefineClass(CLASSID_CMODSPARK, CLASSID_CMODBASE, "CMODSPARK", "mod spark for cFXPS anf cFXGS", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)
DefineProp("MODSPARKSize", "N(length factor), N(size)", "spark size", PBROWSER_NONE, "0.2, 0.2")
DefineProp("MODSPARKColor", "N(use own color), N(red), N(green), N(blue), N(alpha)", "spark color", PBROWSER_NONE, "0, 1, 1, 1, 1")
DefineProp("MODSPARKShader", "S(shader name)", "spark shader", PBROWSER_NONE, "\"\"")
DefineProp("MODSPARKMapping", "N(left), N(top), N(right), N(bottom)", "spark mapping", PBROWSER_NONE, "0,0,1,1")

DefineClass(CLASSID_CMODMAGNET, CLASSID_CMODBASE, "CMODMAGNET", "mod magnet for cFXPS, cFXPST and cFXGS", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)
DefineProp("MODMAGNETInit", "N(power), N(type), N(use bone scale)", "magnet bones", PBROWSER_NONE, "1.0, 1, 0")

DefineClass(CLASSID_CMODCOLIDER, CLASSID_CMODBASE, "CMODCOLIDER", "mod colider for cFXPS, cFXPST and cFXGS", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)

DefineClass(CLASSID_CMODGENERATOR, CLASSID_CMODBASE, "CMODGENERATOR", "mod generator for cFXPS, cFXPST", 0)
DefineClassCompatible(CLASSID_CFXPS)
DefineProp("MODGENERATORUseTris", "N(use triangles)", "spawn on triangles", PBROWSER_NONE, "0")

DefineClass(CLASSID_CMODPERTURBATOR, CLASSID_CMODBASE, "CMODPERTURBATOR", "mod magnet perturbator for cFXPS, cFXPST and cFXGS", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)
DefineProp("MODPERTURBATORInit", "N(power), N(power min)", "perturbation power", PBROWSER_NONE, "0.2, 0.0")
DefineProp("MODPERTURBATORDebit", "N(debit)", "perturbations per second", PBROWSER_NONE, "0")
DefineProp("MODPERTURBATORFmul", "N(-x), N(+x), N(-y), N(+y), N(-z), N(+z)", "force multipliers", PBROWSER_NONE, "1, 1, 1, 1, 1, 1")
DefineProp("MODPERTURBATORJitter", "N(jitter)", "position jitter", PBROWSER_NONE, "0.0")

DefineClass(CLASSID_CMODLODDEBIT, CLASSID_CMODBASE, "CMODLODDEBIT", "mod generator with debit lod", 0)
DefineClassCompatible(CLASSID_CFXPS)
DefineProp("MODLODDEBITInit", "N(min), N(max)", "spawn distances", PBROWSER_NONE, "4,20")

DefineClass(CLASSID_CMODSPEEDER, CLASSID_CMODBASE, "CMODSPEEDER", "mod generator for speeding fx", 0)
DefineClassCompatible(CLASSID_CFXPS)
DefineProp("MODSPEEDERspeed", "N(min), N(max)", "speed range", PBROWSER_NONE, "0,10")
DefineProp("MODSPEEDERdebit", "N(min), N(max)", "debit range", PBROWSER_NONE, "0,10")
DefineProp("MODSPEEDERfactors", "N(life), N(scale), N(velocity)", "added life, scale and velocity", PBROWSER_NONE, "0,0,0")

DefineClass(CLASSID_CMODINPUT, CLASSID_CMODBASE, "CMODINPUT", "mod overwriter using custom input", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)
DefineProp("MODINPUTflags", "N(debit), N(velocity), N(scale), N(life), N(color)", "what the input drives", PBROWSER_NONE, "0, 0, 0, 0, 0")
DefineProp("MODINPUTcustom", "N(input)", "input", PBROWSER_NONE, "0")
DefineProp("MODINPUTrange", "N(min), N(max)", "input range", PBROWSER_NONE, "0,1")
DefineProp("MODINPUTdebit", "N(min), N(max)", "debit range", PBROWSER_NONE, "10,10")
DefineProp("MODINPUTvelmul", "N(min), N(max)", "velocity multiplier range", PBROWSER_NONE, "1,1")
DefineProp("MODINPUTscalemul", "N(min low), N(max low), N(min high), N(max high)", "scale ranges", PBROWSER_NONE, "1,1,1,1")
DefineProp("MODINPUTplife", "N(min low), N(max low), N(min high), N(max high)", "particle life ranges", PBROWSER_NONE, "10,10,10,10")
DefineProp("MODINPUTbasecolor", "N(red), N(green), N(blue), N(alpha), N(red), N(green), N(blue), N(alpha)", "base color at low and high input", PBROWSER_NONE, "1,1,1,1, 1,1,1,1")

DefineClass(CLASSID_CMODMAGNETS, CLASSID_CMODBASE, "CMODMAGNETS", "mod magnets for cFXPS, cFXPST and cFXGS", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)
DefineProp("MODMAGNETSInit", "N(x), N(y), N(z), N(radius), N(force), N(type), N(world)", "magnet point", PBROWSER_NONE, "0, 0, 0, 1, 1.0, 1, 0")

DefineClass(CLASSID_CMODFADER, CLASSID_CMODBASE, "CMODFADER", "mod fader for cFXPS, cFXPST and cFXGS", 0)
DefineClassCompatible(CLASSID_CFXPS, CLASSID_CFXGS)
DefineProp("MODFADERInit", "N(options), N(start), N(end)", "fade options", PBROWSER_NONE, "3,0,1")
)FXCLASSES";

// The length without the closing zero byte that sizeof counts; the line break right after the
// opening delimiter and the "--" lines are included. It has to be computed here, where the array's
// bound is known: the header declares the array without a bound, so sizeof on it would not compile
// in other files. The header's extern declarations also give these constants external linkage,
// which const objects at namespace scope otherwise lack, so the include must stay.
const size_t kFxClassTableSize = sizeof(kFxClassTableText) - 1;
