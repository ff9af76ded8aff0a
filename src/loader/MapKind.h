#pragma once
// The map element of forms.xml ("TdbMap"), its keys, and the route of its map events to the
// script procedures its dbOn... keys name.
void RegisterMapKind();
