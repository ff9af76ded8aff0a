#pragma once
#include <QString>
// Loads the project's picture pack (graphics.dll). False with a message when it cannot be read.
bool LoadImagePack(const QString &path, QString *error);
