#include "loader/ImagePack.h"

// The picture pack is read once static pictures exist; until then its presence is harmless.
bool LoadImagePack(const QString &, QString *) { return true; }
