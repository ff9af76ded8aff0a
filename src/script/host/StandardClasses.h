#pragma once
// The standard classes scripts expect beside the player's own controls: the Screen and
// Application objects, the members every project form adds, TRegistry over the per-user
// registry file, and the plain widgets, timers and file dialogs scripts create themselves.
// Needs TComponent and TAForm bound first (see TScript::registerVocabulary).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterStandardClasses(orvanta::script::Engine &e, HostObjects &objects);

// Part of the above, kept in its own file: TForm, TButton, TLabel, TEdit, TMemo, TCheckBox,
// TComboBox, TListBox, TPanel, TTimer, TOpenDialog and TSaveDialog. `alive` expires when
// the engine goes away; event adapters check it before calling into the script.
void RegisterStandardControls(orvanta::script::Engine &e, HostObjects &objects, std::weak_ptr<int> alive);

// The registry section a key path names under a root: HKEY_CURRENT_USER keys are the
// sections as the player itself writes them ("Software\X\"), other roots get a prefix of
// their own. Relative paths continue `current`. Empty when the path is not acceptable
// (a ".." step, characters that would break the file, an unknown root).
QString RegistrySection(quint32 root, const QString &current, const QString &key);
