#pragma once
// The SMS gateway classes scripts create themselves: TTurboSmsUa (SOAP, a session opened by
// Auth) and TClickatellCom (a form post per call). Their addresses come from settings.ini,
// section [network] (settings/NetworkSettings.h).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterSmsClasses(orvanta::script::Engine &e, HostObjects &objects);
