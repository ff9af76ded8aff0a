#pragma once
// The click of every action button: the script's say first (dbOnClick may cancel), then the
// button's action, then dbOnAfterClick.
class TdbButton;

void OnButtonClick(TdbButton *button);
