#pragma once
// Registers the element names of the field controls, labels, containers and the static
// picture with the component loader. Safe to call more than once.
void RegisterBuiltInComponentKinds();
