#pragma once
// The smaller button actions: delete the selected record, run the button's SQL with values
// from the form, show another form, close the button's form. False ends the click early.
class TdbButton;

bool DeleteAction(TdbButton *button);
bool SQLAction(TdbButton *button);
bool ShowFormAction(TdbButton *button);
bool CloseFormAction(TdbButton *button);
