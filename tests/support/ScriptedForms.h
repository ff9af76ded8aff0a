#pragma once
// The player's main form with a project's forms loaded and a fresh script host installed for
// it, as the program entry sets them up.
#include "app/TfrmMainVorn.h"
#include "core/ScriptSeam.h"
#include "loader/FormsLoader.h"
#include "script/host/TScript.h"
#include "settings/AppContext.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

// Loads `folder`forms.xml into a new main form (a bare main form named frmMain when the
// project has no forms file) and installs a new TScript as the script seam; the script is
// not run. A forms file that does not load fails the test. With `context`, the forms work in
// that project context instead of the main form's own.
inline void OpenScriptedForms(const QString &folder, std::unique_ptr<TfrmMainVorn> &main, TScript *&script,
                              AppContext *context = nullptr)
{
    main = std::make_unique<TfrmMainVorn>();
    if (context)
        main->setContext(context);
    const QString forms = folder + QStringLiteral("forms.xml");
    if (QFileInfo::exists(forms)) {
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), forms, &error)) << error.toStdString();
    } else {
        main->setObjectName(QStringLiteral("frmMain"));
    }
    auto host = std::make_unique<TScript>();
    script = host.get();
    InstallScriptHost(std::move(host));
}
