// Texts of syntax-tree nodes for listings and messages: a node's name and the type name of a
// parameter, declarator or constant.
#pragma once

#include <string>

class cScrUnit;
struct cTreeNod;

// "-1" for integer constants, the text of a string constant, else the identifier.
std::string ScrNodeNameText(const cScrUnit& unit, const cTreeNod* node);
// "tVect3", "tVect2", "tString", "tFloat", "tInt", the class name of a class-typed declaration;
// any other type is logged and named "wrong".
std::string ScrNodeTypeName(const cScrUnit& unit, const cTreeNod* node);
