#pragma once
// The column widths of record grids in settings.ini ("Grids" section): the column count and
// the width of each column under form "." grid "." index, read at start-up and written at close.
class IniFile;

void LoadGridColumnsFrom(const IniFile &ini);
void SaveGridColumnsTo(IniFile &ini);
// Registers both with the settings code.
void InstallGridColumnsSettings();
