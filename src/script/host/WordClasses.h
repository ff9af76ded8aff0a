#pragma once
// TWord for project scripts: a list of open word-processing documents (.docx, .odt) edited
// directly, with no word processor behind it.
#include "script/engine/engine.h"

void RegisterWordClasses(orvanta::script::Engine &e);
