// Test entry: a QApplication on the offscreen platform, and a private XDG config folder so
// that no test touches the user's registry file or settings. Grids and combos made without a
// main form run their queries as in the player.
#include "actions/GridSearch.h"
#include "actions/LookupFill.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVANTA_NO_KEYCHAIN", "1");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    // The web browser module's engine shares the application's OpenGL contexts; this has to
    // be said before the application exists, as the module is loaded only when first used.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    InstallGridSearch();
    InstallLookupFill();
    return RUN_ALL_TESTS();
}
