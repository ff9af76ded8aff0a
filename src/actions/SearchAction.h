#pragma once
// The Search action: the button hands its field lists and sorting to the grid named in
// dbResultControl, which reads the search controls and fills itself.
class TdbButton;

// False when the action ended early (no grid of that name on the button's form).
bool SearchAction(TdbButton *button);
