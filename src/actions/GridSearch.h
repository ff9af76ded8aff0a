#pragma once
// The record grid's queries: its search (the statement built from the grid's keys and the
// search controls of its form) and its free SQL, run on the project's connection and filled
// into the grid's model. The grid calls them through the hooks InstallGridSearch sets.
#include <QString>

class TdbStringGridEx;

void RunGridSearch(TdbStringGridEx &grid);
// Runs grid.dbSQL; returns the text it ran.
QString RunGridSql(TdbStringGridEx &grid);

// Makes these the grids' queries, with the grids' writes and the tree views' operations
// (done once at start-up).
void InstallGridSearch();
