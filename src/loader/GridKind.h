#pragma once
// The record grid element of forms.xml ("TdbStringGrid") and its keys.
void RegisterGridKind();
