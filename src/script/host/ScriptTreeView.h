#pragma once
// TTreeView, TTreeNodes and TTreeNode for scripts, over a QTreeWidget. Every node has an
// object of its own that lives exactly as long as the node, so a script's node handle dies
// with the node (Delete, Clear, freeing the tree) and fails from then on instead of reaching
// a freed item. OnExpanding and OnCollapsing are asked before a node opens or closes, both
// when the user clicks the mark or presses a key and when the script calls Expand, so a
// procedure can refuse or fill the node's children on demand.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <memory>

// Needs TComponent, TWinControl and TAForm bound first (see RegisterStandardControls).
// `alive` expires when the engine goes away; events check it before calling into the script.
void RegisterScriptTreeView(orvanta::script::Engine &e, HostObjects &objects);
