#pragma once
// Showing a project form modally: the caller waits until the user closes it. Tests and batch
// runs replace the wait with a hook that acts on the form (or simply returns).
#include <functional>

class TAForm;

// False when the form is already visible (a visible window cannot become modal); the caller
// is told by a message box.
bool ShowModalForm(TAForm *form);

// Replaces the modal wait; null restores it. The hook runs with the form shown.
using ModalHook = std::function<void(TAForm *)>;
void SetModalHook(ModalHook hook);
