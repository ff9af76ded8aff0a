#pragma once
// Members and run-time events that scripts use on the project's own controls and forms
// beyond their published properties (see ControlMembers.cpp). Needs the control classes
// bound first (see TScript::registerVocabulary).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterControlMembers(orvanta::script::Engine &e, HostObjects &objects);
