#pragma once
// Pictures scripts build for themselves: TGIFImage (animated GIF frames with delays and a
// loop count, written and read with giflib) and TImageList (AddPng keeps the alpha).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterImageClasses(orvanta::script::Engine &e, HostObjects &objects);
