#pragma once
// Registers the element name TdbComboBox (the lookup combo box) with the component loader.
// Safe to call more than once.
void RegisterComboBoxKind();
