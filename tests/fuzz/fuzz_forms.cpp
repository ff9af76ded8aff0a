// libFuzzer target: forms.xml of any shape builds forms or gives an error, never a crash.
#include "app/TfrmMainVorn.h"
#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "loader/FormsLoader.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    Dialogs::install(std::make_unique<BatchDialogs>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TfrmMainVorn main;
    QString error;
    LoadFormsFromData(&main, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                      QStringLiteral("forms.xml"), &error);
    for (TAForm *f : TAForm::allForms())
        f->resize(f->width() + 17, f->height() + 9); // anchors at work
    return 0;
}
