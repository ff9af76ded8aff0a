#include "script/host/TScript.h"

#include "loader/ComponentKinds.h"
#include "loader/ComponentLoader.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "core/RunMode.h"
#include "script/host/ChartClasses.h"
#include "script/host/ComPortClass.h"
#include "script/host/ControlMembers.h"
#include "script/host/GridClasses.h"
#include "script/host/ImageClasses.h"
#include "script/host/MailClasses.h"
#include "script/host/MapClasses.h"
#include "script/host/MediaClasses.h"
#include "script/host/MyConnectionClasses.h"
#include "script/host/ParamClasses.h"
#include "script/host/PrinterClass.h"
#include "script/host/PropertyClasses.h"
#include "script/host/ReportClasses.h"
#include "script/host/SmsClasses.h"
#include "script/host/StandardClasses.h"
#include "script/host/UtilityClasses.h"
#include "script/host/WebBrowserClass.h"
#include "script/host/WordClasses.h"
#include "script/lib/DataSetClasses.h"
#include "script/lib/FunctionLibrary.h"
#include "settings/AppContext.h"
#include "settings/ScriptSettings.h"
#include "settings/TfrmOptionsVorn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

using namespace orvanta::script;

namespace {

QString qstr(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::u16string u16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

// Message and input boxes of scripts go through the player's dialog service.
class ScriptDialogs : public orvanta::script::Dialogs {
public:
    void showMessage(const std::u16string &text) override
    {
        ::Dialogs::instance().showMessage(QString::fromStdU16String(text), TAForm::mainForm());
    }
    int messageDlg(const std::u16string &text, int dlgType, int buttons, int) override
    {
        // mtWarning 0, mtError 1, mtInformation 2, mtConfirmation 3, mtCustom 4.
        static const ::Dialogs::Icon icons[] = {::Dialogs::Warning, ::Dialogs::Error, ::Dialogs::Information,
                                                ::Dialogs::Question, ::Dialogs::NoIcon};
        const ::Dialogs::Icon icon = dlgType >= 0 && dlgType <= 4 ? icons[dlgType] : ::Dialogs::NoIcon;
        // mbYes 1, mbNo 2, mbOK 4, mbCancel 8, mbAbort 16, mbRetry 32, mbIgnore 64.
        int b = 0;
        if (buttons & 1)
            b |= ::Dialogs::Yes;
        if (buttons & 2)
            b |= ::Dialogs::No;
        if (buttons & 4)
            b |= ::Dialogs::Ok;
        if (buttons & 8)
            b |= ::Dialogs::Cancel;
        if (buttons & 16)
            b |= ::Dialogs::Abort;
        if (buttons & 32)
            b |= ::Dialogs::Retry;
        if (buttons & 64)
            b |= ::Dialogs::Ignore;
        if (!b)
            b = ::Dialogs::Ok;
        const int r =
            ::Dialogs::instance().messageBox(TAForm::mainForm(), QString::fromStdU16String(text), QString(), icon, b);
        // mrOk 1, mrCancel 2, mrAbort 3, mrRetry 4, mrIgnore 5, mrYes 6, mrNo 7.
        switch (r) {
        case ::Dialogs::Ok: return 1;
        case ::Dialogs::Cancel: return 2;
        case ::Dialogs::Abort: return 3;
        case ::Dialogs::Retry: return 4;
        case ::Dialogs::Ignore: return 5;
        case ::Dialogs::Yes: return 6;
        case ::Dialogs::No: return 7;
        default: return 0;
        }
    }
    bool inputQuery(const std::u16string &caption, const std::u16string &prompt, std::u16string &value) override
    {
        QString v = QString::fromStdU16String(value);
        const bool ok = ::Dialogs::instance().inputQuery(TAForm::mainForm(), QString::fromStdU16String(caption),
                                                         QString::fromStdU16String(prompt), v);
        if (ok)
            value = u16(v);
        return ok;
    }
};

ScriptErrorTransfer &errorTransfer()
{
    static ScriptErrorTransfer transfer;
    return transfer;
}

struct HaltRequest {
    int code = 0;
    bool requested = false;
};
HaltRequest &halt()
{
    static HaltRequest h;
    return h;
}

// The time and memory budgets of settings.ini ([script] timelimit, memorylimit) for one engine, and for the
// interactive player the pulse above.
void applyScriptSettings(Engine &e, bool batch)
{
    const ScriptSettings s = ScriptSettings::read(TAForm::contextOf(TAForm::mainForm()), batch);
    e.limits().maxSeconds = s.timeLimitSeconds;
    e.limits().timeLimitHint = s.timeLimitHint.toStdString();
    e.limits().maxResidentBytes = s.maxResidentBytes;
    e.limits().minAvailableBytes = s.minAvailableBytes;
    e.limits().memoryLimitHint = s.memoryLimitHint.toStdString();
    if (!batch)
        e.setPulse(TScript::PaintWhileBusy);
}

void registerEnumsAndConstants(Engine &e)
{
    e.addEnumSet("TGridOptions",
                 "goArrowKeyExitEditing, goCanHideColumn, goDisableColumnMoving, goDisableKeys, "
                 "goEscClearEdit, goFooter, goGrid, goHeader, goIndicator, goInput, goLockFixedCols, "
                 "goMultiSelect, goRowResizing, goRowMoving, goSecondClickEdit, goSelectFullRow, "
                 "goUseDefaultValues, goInplaceEditEvents");
    e.addEnumSet("TColumnOptions",
                 "coAutoSize, coCanClick, coCanInput, coCanSort, coDisableMoving, coDontHighlight, "
                 "coEditing, coEditorAutoSelect, coFixedSize, coImageForIcon, coPublicUsing, "
                 "coFullResort, coSearchColumn, coShowTextFitHint, coTextForCaption");
    e.addEnumSet("TfrxPreviewButtons",
                 "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, "
                 "pbTools, pbEdit, pbNavigator, pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail");
    e.addEnumSet("TAppearanceOptions",
                 "ao3DGridLines, aoAlphaBlendedSelection, aoBoldTextSelection, aoDontFillCells, "
                 "aoHideFocus, aoHideSelection, aoHighlightSlideCells, aoHintMarks, "
                 "aoIndicateSelectedCell, aoIndicateSortedColumn");
    e.addEnumSet("TNxHtmlSaveSettings", "hsAllRows, hsCreateStyleSheet, hsSaveHeaders, hsSaveFooter, hsSaveCaption");
    e.addEnumSet("TRegExOptions",
                 "roNone, roIgnoreCase, roMultiLine, roExplicitCapture, roCompiled, roSingleLine, "
                 "roIgnorePatternSpace");

    e.addEnum("TFormulaKind", "fkNone, fkAverage, fkCount, fkDistinct, fkMaximum, fkMinimum, fkSum, fkCustom");
    e.addEnum("TActionDbType",
              "adbNone, adbSearch, adbNewRecord, adbSaveRecord, adbShowRecord, adbDelete, adbSQL, "
              "adbReportNoSQL, adbReport, adbShowForm, adbCloseForm, adbGridToExcel");
    e.addEnum("TWrapKind", "wkNone, wkEllipsis, wkPathEllipsis, wkWordWrap");
    e.addEnum("TVerticalAlignment", "taAlignTop, taAlignBottom, taVerticalCenter");
    e.addEnum("TBestFitMode", "bfBoth, bfCells, bfHeader");
    e.addEnum("TBiDiMode", "bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly");
    e.addEnum("TSortKind", "skAscending, skDescending");
    e.addEnum("THeaderOrientation", "hoHorizontal, hoVertical");
    e.addEnum("THeaderStyle", "hsAuto, hsFlatBorders, hsOffice2007, hsOffice2010, hsOldStyle, hsOutlook, hsVista");
    e.addEnum("TMenuAutoFlag", "maAutomatic, maManual");
    e.addEnum("TMenuItemAutoFlag", "maAutomatic, maManual, maParent");
    e.addEnum("TSortType",
              "stAlphabetic, stBoolean, stCaseInsensitive, stCustom, stNumeric, stDate, stIP, "
              "stUnicodeAlphabetic");
    e.addEnum("TMPDeviceTypes",
              "dtAutoSelect, dtAVIVideo, dtCDAudio, dtDAT, dtDigitalVideo, dtMMMovie, dtOther, "
              "dtOverlay, dtScanner, dtSequencer, dtVCR, dtVideodisc, dtWaveAudio");
    e.addEnum("TMPNotifyValues", "nvSuccessful, nvSuperseded, nvAborted, nvFailure");
    e.addEnum("TFormatMaskKind", "mkText, mkFloat");
    e.addEnum("TDefaultMonitor", "dmDesktop, dmPrimary, dmMainForm, dmActiveForm");
    e.addEnum("TPosition",
              "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, "
              "poDesktopCenter, poMainFormCenter, poOwnerFormCenter");
    e.addEnum("TColorDepth", "cdDefault, cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit");
    e.addEnum("TSlideCatpionLocation", "clLeft, clTop");
    e.addEnum("TGeocodingResult",
              "erOk, erZeroResults, erOverQueryLimit, erRequestDenied, erInvalidRequest, "
              "erOtherProblem");
    e.addEnum("TChildRowPosition", "crFirst, crLast");
    e.addEnum("TParity", "paNone, paOdd, paEven, paMark, paSpace");
    e.addEnum("TStopBits", "sb1, sb1_5, sb2");
    e.addEnum("TRegExOption",
              "roNone, roIgnoreCase, roMultiLine, roExplicitCapture, roCompiled, roSingleLine, "
              "roIgnorePatternSpace");
    e.addEnum("TMapType", "mtDefault, mtSatellite, mtHybrid, mtTerrain");
    e.addEnum("TPolygonType", "ptPath, ptCircle, ptRectangle");
    e.addEnum("TErrorType",
              "etGMapsProblem, etScreenshotProblem, etJavascriptError, etNotValidMarker, "
              "etStreetViewUnknownError, etStreetViewNoResults, etInvalidWaypoint");
    e.addEnum("TMarkerIconColor", "icBlue, icDefault, icGreen, icRed, icPurple");
    e.addEnum("TImgType", "itBitmap, itJpeg, itPng");
    e.addEnum("TLanguageName",
              "lnDefault, lnArabic, lnBasque, lnBulgarian, lnBengali, lnCatalan, lnCzech, lnDanish, lnGerman, "
              "lnGreek, lnEnglish, lnEnglish_Australian, lnEnglish_GreatBritain, lnSpanish, lnFarsi, lnFinnish, "
              "lnFilipino, lnFrench, lnGalician, lnGujarati, lnHindi, lnCroatian, lnHungarian, lnIndonesian, "
              "lnItalian, lnHebrew, lnJapanese, lnKannada, lnKorean, lnLithuanian, lnLatvian, lnMalayalam, "
              "lnMarathi, lnDutch, lnNorwegian, lnPolish, lnPortuguese, lnPortuguese_Brazil, lnPortuguese_Portugal, "
              "lnRomanian, lnRussian, lnSlovak, lnSlovenian, lnSerbian, lnSwedish, lnTagalog, lnTamil, lnTelugu, "
              "lnThai, lnTurkish, lnUkrainian, lnVietnamese, lnChinese_Simplified, lnChinese_Tradtional");
    e.addEnum("TMyProtocol", "mpDefault, mpTCP, mpPipe, mpMemory, mpSSL, mpHttp");

    const std::pair<const char *, int> constants[] = {
        {"HWND_TOPMOST", -1},
        {"HWND_NOTOPMOST", -2},
        {"HWND_TOP", 0},
        {"HWND_BOTTOM", 1},
        {"SWP_NOSIZE", 1},
        {"SWP_NOMOVE", 2},
        {"SWP_NOZORDER", 4},
        {"SWP_NOREDRAW", 8},
        {"SWP_NOACTIVATE", 16},
        {"SWP_FRAMECHANGED", 32},
        {"SWP_DRAWFRAME", 32},
        {"SWP_SHOWWINDOW", 64},
        {"SWP_HIDEWINDOW", 128},
        {"SWP_NOCOPYBITS", 256},
        {"SWP_NOOWNERZORDER", 512},
        {"SWP_NOREPOSITION", 512},
        {"SWP_NOSENDCHANGING", 1024},
        {"SWP_DEFERERASE", 8192},
        {"SWP_ASYNCWINDOWPOS", 16384},
        {"MB_OK", 0},
        {"MB_OKCANCEL", 1},
        {"MB_ABORTRETRYIGNORE", 2},
        {"MB_YESNOCANCEL", 3},
        {"MB_YESNO", 4},
        {"MB_RETRYCANCEL", 5},
        {"MB_HELP", 16384},
        {"MB_ICONSTOP", 16},
        {"MB_ICONERROR", 16},
        {"MB_ICONHAND", 16},
        {"MB_ICONQUESTION", 32},
        {"MB_ICONEXCLAMATION", 48},
        {"MB_ICONWARNING", 48},
        {"MB_ICONINFORMATION", 64},
        {"MB_ICONASTERISK", 64},
        {"MB_DEFBUTTON1", 0},
        {"MB_DEFBUTTON2", 256},
        {"MB_DEFBUTTON3", 512},
        {"MB_DEFBUTTON4", 768},
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDTRYAGAIN", 10},
        {"IDCONTINUE", 11},
        {"IDTIMEOUT", 32000},
        {"HH_DISPLAY_TOC", 1},
        {"HH_DISPLAY_INDEX", 2},
        {"HH_DISPLAY_SEARCH", 3},
        {"WS_EX_APPWINDOW", 262144},
        {"GWL_EXSTYLE", -20},
        {"LANG_NEUTRAL", 0},
        {"LANG_ARABIC", 1},
        {"LANG_BULGARIAN", 2},
        {"LANG_CATALAN", 3},
        {"LANG_CHINESE", 4},
        {"LANG_CZECH", 5},
        {"LANG_DANISH", 6},
        {"LANG_GERMAN", 7},
        {"LANG_GREEK", 8},
        {"LANG_ENGLISH", 9},
        {"LANG_SPANISH", 10},
        {"LANG_FINNISH", 11},
        {"LANG_FRENCH", 12},
        {"LANG_HEBREW", 13},
        {"LANG_HUNGARIAN", 14},
        {"LANG_ICELANDIC", 15},
        {"LANG_ITALIAN", 16},
        {"LANG_JAPANESE", 17},
        {"LANG_KOREAN", 18},
        {"LANG_DUTCH", 19},
        {"LANG_NORWEGIAN", 20},
        {"LANG_POLISH", 21},
        {"LANG_PORTUGUESE", 22},
        {"LANG_ROMANIAN", 24},
        {"LANG_RUSSIAN", 25},
        {"LANG_CROATIAN", 26},
        {"LANG_SERBIAN", 26},
        {"LANG_SLOVAK", 27},
        {"LANG_ALBANIAN", 28},
        {"LANG_SWEDISH", 29},
        {"LANG_THAI", 30},
        {"LANG_TURKISH", 31},
        {"LANG_INDONESIAN", 33},
        {"LANG_UKRAINIAN", 34},
        {"LANG_BELARUSIAN", 35},
        {"LANG_SLOVENIAN", 36},
        {"LANG_ESTONIAN", 37},
        {"LANG_LATVIAN", 38},
        {"LANG_LITHUANIAN", 39},
        {"LANG_FARSI", 41},
        {"LANG_VIETNAMESE", 42},
        {"LANG_BASQUE", 45},
        {"LANG_AFRIKAANS", 54},
        {"LANG_FAEROESE", 56},
        {"LANG_INVARIANT", 127},
        {"faReadOnly", 1},
        {"faHidden", 2},
        {"faSysFile", 4},
        {"faDirectory", 16},
        {"faArchive", 32},
        {"faNormal", 128},
        {"faTemporary", 256},
        {"faSymLink", 1024},
        {"faCompressed", 2048},
        {"faEncrypted", 16384},
        {"faAnyFile", 511},
    };
    for (const auto &[name, value] : constants)
        e.addConst(name, Value::integer(value), "Integer");
}

} // namespace

namespace {

// The script class families, each registering its own classes and members: the grid's
// cells, rows, columns and tree; the data sets; the reports, which take the data sets; the
// parameters and connections; the standard classes (lists, registry, screen, forms,
// graphics); the members the controls add to what their Qt class gives.
using ClassFamily = void (*)(Engine &, HostObjects &);
const ClassFamily kClassFamilies[] = {
    RegisterGridClasses,                                         // TdbStringGridEx's cells, rows, columns
    [](Engine &e, HostObjects &) { RegisterDataSetClasses(e); }, // TDataSet and its fields
    RegisterReportClasses,                                       // reports, their data, filters, designer
    RegisterParamClasses,                                        // parameters, connections
    [](Engine &e, HostObjects &) { RegisterWordClasses(e); },    // TWord's documents
    RegisterStandardClasses,                                     // lists, registry, screen, forms
    RegisterControlMembers,                                      // what the controls add
    RegisterPropertyClasses,                                     // size limits, margins, edit buttons
    RegisterMapClasses,                                          // the map's markers and lines, geocoders
    RegisterUtilityClasses,                                      // regular expressions, file search
    RegisterComPortClass,                                        // serial ports
    RegisterImageClasses,                                        // animated GIFs, image lists
    RegisterPrinterClass,                                        // printing from scripts
    RegisterMediaClasses,                                        // sound and video
    RegisterMyConnectionClasses,                                 // a script's own MySQL connections
    RegisterWebBrowserClass,                                     // web pages
    RegisterSmsClasses,                                          // the SMS gateways
    RegisterChartClasses,                                        // charts and their series
    RegisterMailClasses,                                         // POP3 mail boxes and their messages
};

} // namespace

// The pulse of the interactive player's engine, run every quarter second or so while a
// call into the script is busy (an event that loops for a long time).
//
// What is safe here is narrow. The script is in the middle of an event: nothing may call
// into it again, and the user must not act on forms it is half-way through changing. So no
// input events, no timers (a TTimer's OnTimer), no socket notifiers (a reply a script waits
// for), no posted calls and no deferred deletes (a control the script freed in this event
// goes when the event is over, not under its feet); QCoreApplication::processEvents would
// deliver most of these even with ExcludeUserInputEvents. What is left is painting: the
// update requests the script's own changes posted are delivered, so the windows show a
// caption or a progress bar the script set. A paint handler that would call the script
// finds it busy (the engine skips calls made during the pulse). Window-system events are
// not read, so a window uncovered meanwhile stays as it was until the event ends.
// A busy cursor shows that the player works; it goes when control returns to the event
// loop (the zero timer), which is after the event.
void TScript::PaintWhileBusy()
{
    static bool cursorSet = false;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!cursorSet) {
        cursorSet = true;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            cursorSet = false;
            QGuiApplication::restoreOverrideCursor();
        });
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void SetScriptErrorTransfer(ScriptErrorTransfer transfer) { errorTransfer() = std::move(transfer); }

TScript::TScript()
    : m_engine(std::make_unique<Engine>()), m_objects(std::make_unique<HostObjects>(*m_engine)),
      m_dialogs(std::make_unique<ScriptDialogs>())
{
    m_engine->setDialogs(m_dialogs.get());
    // Reports reach the project's script through whichever host is installed.
    InstallReportBeforePrintHook();
    // The *Ansi file methods use the Windows code page of the user's language: Cyrillic for
    // the languages written in it, Western otherwise; ORVANTA_ANSI_CODEPAGE (1251, 1252 or
    // 28591) overrides it.
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("ORVANTA_ANSI_CODEPAGE", &ok);
    if (ok) {
        Engine::setAnsiCodePage(forced);
    } else {
        const QLocale::Language l = QLocale().language();
        const bool cyrillic = l == QLocale::Russian || l == QLocale::Ukrainian || l == QLocale::Belarusian
            || l == QLocale::Bulgarian || l == QLocale::Serbian;
        Engine::setAnsiCodePage(cyrillic ? 1251 : 1252);
    }
}

TScript::~TScript() = default;

void TScript::registerVocabulary(Engine &e, HostObjects &objects)
{
    registerEnumsAndConstants(e);

    // The player's classes: forms and controls, with their properties and methods, in the
    // order of the tables below (a class after the class it descends from; the families
    // after the classes they add members to).
    // The engine's own TComponent learns Name and the other members every QObject has.
    objects.bindClass(&QObject::staticMetaObject, "TComponent", "TPersistent");
    // The VCL's control classes, so that scripts can declare and cast to them.
    e.addClass("TControl", "TComponent");
    e.addClass("TWinControl", "TControl");
    objects.bindClass(&TAForm::staticMetaObject, "TAForm", "TWinControl");
    // The main window's class lives with the application above the host: it is bound through
    // the main form itself.
    if (TAForm *main = TAForm::mainForm(); main && main->metaObject() != &TAForm::staticMetaObject)
        objects.bindClass(main->metaObject(), "TfrmMainVorn", "TAForm");
    else
        e.addClass("TfrmMainVorn", "TAForm");
    objects.bindClass(&TfrmOptionsVorn::staticMetaObject, "TfrmOptionsVorn", "TWinControl");
    // The control classes of the component kinds, under their class names.
    RegisterBuiltInComponentKinds();
    QSet<const QMetaObject *> bound;
    for (const ComponentKind *kind : ComponentKinds())
        if (kind->meta && !bound.contains(kind->meta)) {
            bound.insert(kind->meta);
            objects.bindClass(kind->meta, kind->meta->className(), kind->scriptParent);
        }
    for (const ClassFamily family : kClassFamilies)
        family(e, objects);

    e.addFunction("procedure Halt(ExitCode: Integer = 0)", [](HostCall &c) {
        halt().requested = true;
        halt().code = int(c.args.empty() ? 0 : c.args[0].toInt());
        throw ScriptError("Halt", "EHalt");
    });
    RegisterFunctionLibrary(e);

    // Every form under its name, its components under theirs (the first form to use a name
    // keeps it), then the options dialog.
    QSet<QString> taken;
    for (TAForm *form : TAForm::allForms()) {
        if (form->objectName().isEmpty() || taken.contains(form->objectName().toUpper()))
            continue;
        taken.insert(form->objectName().toUpper());
        objects.bindForm(form);
        e.addObject(form->objectName().toStdString(), objects.handleOf(form));
    }
    for (TAForm *form : TAForm::allForms())
        for (QWidget *w : form->components()) {
            const QString upper = w->objectName().toUpper();
            if (upper.isEmpty() || taken.contains(upper))
                continue;
            taken.insert(upper);
            e.addObject(w->objectName().toStdString(), objects.handleOf(w));
        }
    if (auto *main = TAForm::mainForm())
        if (auto *options = main->findChild<TfrmOptionsVorn *>())
            e.addObject("frmOptionsVorn", objects.handleOf(options));
}

bool TScript::RunScript()
{
    const QString folder = TAForm::contextOf(TAForm::mainForm()).ProjectFolder;
    registerVocabulary(*m_engine, *m_objects);
    applyScriptSettings(*m_engine, RunMode::current().batch);
    const QString scriptDir = folder + QStringLiteral("Script");
    if (QFileInfo(scriptDir).isDir())
        m_engine->setIncludePath({scriptDir.toStdString()});
    const QString source = scriptDir + QStringLiteral("/script.pas");
    const QString cache = scriptDir + QStringLiteral("/script.dcu");
    bool compiled = false;
    if (QFileInfo::exists(source)) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            ::Dialogs::instance().messageBox(TAForm::mainForm(), f.errorString() + QStringLiteral(" at 0:0"),
                                             QStringLiteral("Script error"), ::Dialogs::Error, ::Dialogs::Ok);
            return false;
        }
        const QByteArray text = f.readAll();
        compiled = m_engine->compile(std::string_view(text.constData(), size_t(text.size())), source.toStdString());
        if (compiled && RunMode::current().debug)
            m_engine->saveCompiledFile(cache.toStdString());
    } else if (QFileInfo::exists(cache)) {
        compiled = m_engine->loadCompiledFile(cache.toStdString());
    } else {
        return true; // no script
    }
    if (!compiled) {
        const ErrorInfo &err = m_engine->lastError();
        ::Dialogs::instance().messageBox(TAForm::mainForm(),
                                         qstr(err.message) + QStringLiteral(" at ") + qstr(err.position()),
                                         QStringLiteral("Script error"), ::Dialogs::Error, ::Dialogs::Ok);
        if (RunMode::current().debug && errorTransfer())
            errorTransfer()(qstr(err.message), err.line, err.col);
        return false;
    }
    if (!m_engine->execute()) {
        showRunError(QStringLiteral("main block"));
        return false;
    }
    return true;
}

void TScript::showRunError(const QString &procedure)
{
    const ErrorInfo &err = m_engine->lastError();
    if (err.className == "EHalt")
        return;
    ::Dialogs::instance().messageBox(TAForm::mainForm(),
                                     qstr(err.message) + QStringLiteral(" at ") + qstr(err.position())
                                         + QStringLiteral(" in ") + procedure,
                                     QStringLiteral("Script error"), ::Dialogs::Error, ::Dialogs::Ok);
}

QVariant TScript::call(const QString &name, QVariantList &args, bool writeBack)
{
    m_lastCallFailed = false;
    if (name.isEmpty() || !m_engine->isCompiled() || !m_engine->hasRoutine(name.toStdString()))
        return QVariant();
    std::vector<Value> values;
    values.reserve(size_t(args.size()));
    for (const QVariant &a : args)
        values.push_back(m_objects->toValue(a));
    m_engine->clearError();
    Value result;
    try {
        result = writeBack ? m_engine->callVar(name.toStdString(), values) : m_engine->call(name.toStdString(), values);
    } catch (const ScriptError &e) {
        // A call made while the script runs (it raised what called here): its error goes back
        // to the calling script, never through the Qt code in between.
        m_lastCallFailed = true;
        m_engine->deferError(e);
        return QVariant();
    }
    if (!m_engine->lastError().ok) {
        m_lastCallFailed = true;
        showRunError(name);
        return QVariant();
    }
    if (writeBack)
        for (qsizetype i = 0; i < args.size() && size_t(i) < values.size(); ++i)
            args[i] = m_objects->toVariant(values[size_t(i)], args[i].typeId());
    return m_objects->toVariant(result);
}

bool TScript::CallEvent(const QString &name, QObject *sender)
{
    m_lastCallFailed = false;
    if (name.isEmpty() || !m_engine->isCompiled())
        return false;
    // One lookup per handler name and program; then each event is the call alone.
    if (name != m_lastEventName || !m_engine->isCurrent(m_lastEventRoutine)) {
        auto it = m_eventRoutines.find(name);
        if (it == m_eventRoutines.end() || !m_engine->isCurrent(*it)) {
            const auto found = m_engine->findRoutine(name.toStdString());
            if (!found)
                return false;
            it = m_eventRoutines.insert(name, found);
        }
        m_lastEventName = name;
        m_lastEventRoutine = *it;
    }
    // A sender that died took its handle with it, so a kept handle that still names the
    // sender is its own.
    if (!sender || sender != m_lastSender || m_engine->resolve(m_lastSenderHandle) != sender) {
        m_lastSender = sender;
        m_lastSenderHandle = m_objects->handleOf(sender);
    }
    if (m_eventArgs.size() <= m_eventDepth)
        m_eventArgs.resize(m_eventDepth + 1);
    std::vector<Value> &args = m_eventArgs[m_eventDepth];
    args.assign(1, Value::object(m_lastSenderHandle));
    const auto ref = m_lastEventRoutine; // the handler may raise other events
    ++m_eventDepth;
    m_engine->clearError();
    try {
        m_engine->call(ref, args);
    } catch (const ScriptError &e) {
        // The script raised this event from one of its own calls (Button1.Click in a handler,
        // a recursion through the player): the error goes back to that call once the Qt code
        // in between has returned, never through it.
        --m_eventDepth;
        args.clear();
        m_lastCallFailed = true;
        m_engine->deferError(e);
        return false;
    }
    --m_eventDepth;
    args.clear();
    if (!m_engine->lastError().ok) {
        m_lastCallFailed = true;
        showRunError(name);
        return false;
    }
    return true;
}

QVariant TScript::CallFunction(const QString &name, const QVariantList &args)
{
    QVariantList copy = args;
    return call(name, copy, false);
}

QVariant TScript::CallFunctionVar(const QString &name, QVariantList &args) { return call(name, args, true); }

bool TScript::FunctionExists(const QString &name) const
{
    return m_engine->isCompiled() && m_engine->hasRoutine(name.toStdString());
}

int TScript::RunBatchScript(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ::Dialogs::instance().messageBox(nullptr, f.errorString() + QStringLiteral(": ") + path,
                                         QStringLiteral("Script error"), ::Dialogs::Error, ::Dialogs::Ok);
        return 1;
    }
    Engine batch;
    HostObjects objects(batch);
    batch.setDialogs(m_dialogs.get());
    registerVocabulary(batch, objects);
    applyScriptSettings(batch, RunMode::current().batch);
    batch.setIncludePath(
        {QFileInfo(path).absolutePath().toStdString(),
         (TAForm::contextOf(TAForm::mainForm()).ProjectFolder + QStringLiteral("Script")).toStdString()});
    const QByteArray text = f.readAll();
    halt() = HaltRequest{};
    if (!batch.compile(std::string_view(text.constData(), size_t(text.size())), path.toStdString())) {
        const ErrorInfo &err = batch.lastError();
        ::Dialogs::instance().messageBox(nullptr, qstr(err.message) + QStringLiteral(" at ") + qstr(err.position()),
                                         QStringLiteral("Script error"), ::Dialogs::Error, ::Dialogs::Ok);
        return 1;
    }
    if (!batch.execute()) {
        if (halt().requested)
            return halt().code;
        const ErrorInfo &err = batch.lastError();
        ::Dialogs::instance().messageBox(nullptr, qstr(err.message) + QStringLiteral(" at ") + qstr(err.position()),
                                         QStringLiteral("Script error"), ::Dialogs::Error, ::Dialogs::Ok);
        return 1;
    }
    return halt().requested ? halt().code : 0;
}
