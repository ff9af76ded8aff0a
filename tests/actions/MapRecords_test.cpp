// The map on record forms, end to end on both databases through the button dispatcher: a
// shop's child markers shown, added, moved, edited, deleted and saved together; a save that
// fails half-way leaves the database as it was and the map as the user left it; a record's
// own position as one marker; child markers of a new record.
#include "actions/FillDictionaries.h"
#include "actions/OnButtonClick.h"
#include "app/TfrmMainVorn.h"
#include "controls/ModalForms.h"
#include "controls/TAForm.h"
#include "controls/TdbButton.h"
#include "controls/TdbEdit.h"
#include "controls/TdbMap.h"
#include "controls/TdbStringGridEx.h"
#include "loader/FormsLoader.h"
#include "support/DialectFixture.h"

#include <QAction>
#include <deque>
#include <functional>

namespace {

// Each point belongs to a shop through id_shops; both tables carry a latitude and longitude.
const QByteArray Tables = "[shops]\n-name=TEXT\n_lat=REAL\n_lon=REAL\n"
                          "[points]\n>id_shops=shops\n_lat=REAL\n_lon=REAL\n_note=TEXT\n_rank=INTEGER\n";

// btnShow and btnPlace both open the grid's selected shop, on frmShop and frmPlace. frmShop's map
// shows the shop's points as child markers edited through frmPoint. frmPlace's map shows the
// shop's own position.
const QByteArray Forms =
    "<main><frmMain Caption='Main' Width='600' Height='400'>"
    "<TdbStringGrid Name='grid' Left='0' Top='0' Width='400' Height='300'/>"
    "<TdbButton Name='btnSearch' Left='420' Top='0' Width='80' Height='25' dbResultControl='grid'"
    " dbGeneralTable='shops' dbListFields='shops.name' dbSortField='shops.name' dbSortAsc='True'/>"
    "<TdbButton Name='btnShow' Left='420' Top='30' Width='80' Height='25' dbActionType='adbShowRecord'"
    " dbResultControl='grid' dbFormName='frmShop'/>"
    "<TdbButton Name='btnNew' Left='420' Top='60' Width='80' Height='25' dbActionType='adbNewRecord'"
    " dbFormName='frmShop'/>"
    "<TdbButton Name='btnPlace' Left='420' Top='90' Width='80' Height='25' dbActionType='adbShowRecord'"
    " dbResultControl='grid' dbFormName='frmPlace'/>"
    "</frmMain>"
    "<frmShop Caption='Shop' Width='600' Height='500'>"
    "<TdbEdit Name='edName' Left='8' Top='8' Width='200' Height='22' dbTable='shops' dbField='name'/>"
    "<TdbMap Name='mapPoints' Left='8' Top='40' Width='500' Height='400' dbTable='points' dbFieldLatitude='lat'"
    " dbFieldLongitude='lon' FormMarker='frmPoint' MarkerInfoHTML='{note} ({rank}) #{id}'/>"
    "<TdbButton Name='btnSave' Left='300' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='shops' dbListControls='edName,mapPoints'/>"
    "</frmShop>"
    "<frmPoint Caption='Point' Width='300' Height='120'>"
    "<TdbEdit Name='edNote' Left='8' Top='8' Width='200' Height='22' dbTable='points' dbField='note'/>"
    "<TdbEdit Name='edRank' Left='8' Top='40' Width='200' Height='22' dbTable='points' dbField='rank'/>"
    "<TdbButton Name='btnSavePoint' Left='220' Top='8' Width='60' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='points' dbListControls='edNote,edRank'/>"
    "</frmPoint>"
    "<frmPlace Caption='Place' Width='600' Height='500'>"
    "<TdbEdit Name='edPlaceName' Left='8' Top='8' Width='200' Height='22' dbTable='shops' dbField='name'/>"
    "<TdbMap Name='mapPlace' Left='8' Top='40' Width='500' Height='400' dbTable='shops' dbFieldLatitude='lat'"
    " dbFieldLongitude='lon'/>"
    "<TdbButton Name='btnSavePlace' Left='300' Top='8' Width='80' Height='25' dbActionType='adbSaveRecord'"
    " dbGeneralTable='shops' dbListControls='edPlaceName,mapPlace'/>"
    "</frmPlace>"
    "</main>";

class MapRecords : public DialectFixture {
protected:
    void SetUp() override
    {
        DialectFixture::SetUp();
        // When the dialect's database is not available the test is skipped and nothing else is set
        // up.
        if (IsSkipped())
            return;
        createTables(Tables);
        main = std::make_unique<TfrmMainVorn>();
        attach(main.get());
        project.write(QStringLiteral("forms.xml"), Forms);
        QString error;
        ASSERT_TRUE(LoadForms(main.get(), project.path() + QStringLiteral("forms.xml"), &error)) << error.toStdString();
        for (TAForm *f : TAForm::allForms())
            if (auto *map = f->findChild<TdbMap *>())
                map->setTileConfig(MapTileConfig()); // no tiles: the tests need no network
        // The shops get ids 1 to 3; Nowhere has no latitude, so it has no position.
        exec(QStringLiteral("INSERT INTO %1 (name, lat, lon) VALUES ('Central', 50.45, 30.52), ('Harbour', 46.48, "
                            "30.73), ('Nowhere', NULL, 30.1)")
                 .arg(q("shops")));
        // The points get ids 1 to 5: three positioned ones for Central, one for Harbour, and id 5
        // of Central without a latitude, which must stay in the table though it has no marker.
        exec(QStringLiteral("INSERT INTO %1 (id_shops, lat, lon, note, rank) VALUES (1, 50.40, 30.50, 'first', 1), "
                            "(1, 50.45, 30.60, 'second', 2), (1, 50.50, 30.40, 'third', 3), (2, 46.0, 30.0, "
                            "'other shop', 9), (1, NULL, 30.0, 'no place', 0)")
                 .arg(q("points")));
        main->show();
        FillDictionaries(QString());
        // Each modal form is recorded by name, then the oldest queued action runs on it. An action
        // must therefore be queued before the call that shows its form, and a nested form's action
        // is queued inside the outer one.
        SetModalHook([this](TAForm *f) {
            shownForms << f->objectName();
            if (hooks.empty())
                return;
            auto act = hooks.front();
            hooks.pop_front();
            act(f);
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it is removed before main and the fixture go away.
        SetModalHook(nullptr);
        main.reset();
        DialectFixture::TearDown();
    }
    void exec(const QString &sql) { db().exec(sql); }
    QVariant scalar(const QString &sql)
    {
        auto rs = db().query(sql);
        // A query without a row gives a null QVariant.
        return rs->eof() ? QVariant() : rs->value(0);
    }
    // Every point of a shop as "lat|lon|note|rank", by id.
    QStringList points(int shop)
    {
        QStringList out;
        auto rs = db().query(QStringLiteral("SELECT lat, lon, note, rank FROM %1 WHERE id_shops=%2 ORDER BY id")
                                 .arg(q("points"))
                                 .arg(shop));
        // Numbers are printed with up to ten significant digits, so a stored 50.123457 reads back
        // as exactly "50.123457". A NULL latitude or rank prints as "NULL".
        for (; !rs->eof(); rs->next())
            out << QStringList{rs->isNull(0) ? "NULL" : QString::number(rs->number(0), 'g', 10),
                               QString::number(rs->number(1), 'g', 10), rs->text(2),
                               rs->isNull(3) ? "NULL" : rs->text(3)}
                       .join(QLatin1Char('|'));
        return out;
    }
    template<class T = TdbButton> T *on(const char *formName, const char *name)
    {
        TAForm *f = TAForm::findForm(QString::fromLatin1(formName));
        // Gives null when the form or the named control is missing.
        return f ? f->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char *formName, const char *name) { OnButtonClick(on(formName, name)); }
    void whenShown(std::function<void(TAForm *)> act) { hooks.push_back(std::move(act)); }
    void selectShop(const QString &name)
    {
        // The search fills the grid with every shop sorted by name. Then the row whose first
        // column matches is selected; with no match nothing is selected.
        click("frmMain", "btnSearch");
        auto *g = on<TdbStringGridEx>("frmMain", "grid");
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->model().text(r, 0) == name)
                g->selectRow(r);
    }
    static int indexOf(TdbMap *map, int id)
    {
        // Finds a marker by its database id and gives -1 when none has it, e.g. for a new marker
        // whose dbID is -1.
        for (int i = 0; i < map->MarkerCount(); ++i)
            if (map->markers()[i].dbID == id)
                return i;
        return -1;
    }
    // The menu of a right click on the marker, then Delete marker.
    static void deleteFromMenu(TdbMap *map, int index)
    {
        const MapMarker &m = map->markers()[index];
        // The menu is prepared for a point 20 pixels above the marker's screen position; the
        // delete action must then be visible, meaning the menu found the marker there.
        map->prepareMenu(map->toScreen(m.lat, m.lon) - QPointF(0, 20), false);
        ASSERT_TRUE(map->deleteMarkerAction()->isVisible());
        map->deleteMarkerAction()->trigger();
    }
    // Set marker at a free place of the map, answering the marker form with note and rank.
    void setMarker(TdbMap *map, QPointF at, const QString &note, const QString &rank)
    {
        // note and rank are copied into the action, which runs when the trigger below opens the
        // marker form for a new record.
        whenShown([=, this](TAForm *f) {
            EXPECT_EQ(f->objectName(), QStringLiteral("frmPoint"));
            EXPECT_EQ(f->dbAction, QStringLiteral("NewRecord"));
            on<TdbEdit>("frmPoint", "edNote")->setText(note);
            on<TdbEdit>("frmPoint", "edRank")->setText(rank);
            click("frmPoint", "btnSavePoint");
        });
        // At a place without a marker the set-marker action must be offered.
        map->prepareMenu(at, false);
        ASSERT_TRUE(map->setMarkerAction()->isVisible());
        map->setMarkerAction()->trigger();
    }

    std::unique_ptr<TfrmMainVorn> main;
    // Actions for the next modal forms, run in the order they were pushed.
    std::deque<std::function<void(TAForm *)>> hooks;
    // Every modal form shown, by object name, in order.
    QStringList shownForms;
};

TEST_P(MapRecords, ChildMarkersAreAddedMovedEditedDeletedAndSavedTogether)
{
    selectShop(QStringLiteral("Central"));
    // Queued before the click at the end, this runs while frmShop is open as a modal form.
    whenShown([&](TAForm *f) {
        auto *map = on<TdbMap>("frmShop", "mapPoints");
        ASSERT_TRUE(map->ManyMarkers);
        EXPECT_EQ(map->markerFields(), (QStringList{"note", "rank"}));
        // The shop's own points with a position, none of another shop's.
        ASSERT_EQ(map->MarkerCount(), 3);
        const int first = indexOf(map, 1), second = indexOf(map, 2), third = indexOf(map, 3);
        ASSERT_TRUE(first >= 0 && second >= 0 && third >= 0);
        // The rank comes back as the double 2.0.
        EXPECT_EQ(map->markers()[second].values, (QVariantList{QStringLiteral("second"), 2.0}));
        // The template '{note} ({rank}) #{id}' filled from marker 2 gives "second (2) #2".
        EXPECT_EQ(map->markerInfoHtml(second), QStringLiteral("second (2) #2"));

        // The database keeps this position to six decimals: 50.123457 and 30.876543, as checked
        // after the save.
        map->moveMarker(first, 50.12345678, 30.87654321);
        // The marker form shows the marker's values and takes the edited ones.
        whenShown([&](TAForm *pf) {
            EXPECT_EQ(pf->dbAction, QStringLiteral("ShowRecord"));
            EXPECT_EQ(on<TdbEdit>("frmPoint", "edNote")->text(), QStringLiteral("second"));
            on<TdbEdit>("frmPoint", "edNote")->setText(QStringLiteral("it's edited"));
            click("frmPoint", "btnSavePoint");
        });
        // The form saved by the queued action gives true and marks the marker's data as changed.
        EXPECT_TRUE(map->ShowMarkerForm(second, false));
        EXPECT_TRUE(map->markers()[second].dataChanged);
        deleteFromMenu(map, third);
        // Deleting only hides the marker until the record is saved.
        EXPECT_FALSE(map->markers()[third].visible);
        setMarker(map, QPointF(20, 20), QStringLiteral("new one"), QStringLiteral("7"));
        ASSERT_EQ(map->MarkerCount(), 4);
        // The new marker comes last and has no database id yet.
        EXPECT_EQ(map->markers()[3].dbID, -1);
        // A marker form closed without saving discards the new marker.
        whenShown([](TAForm *pf) { pf->close(); });
        map->prepareMenu(QPointF(480, 380), false);
        map->setMarkerAction()->trigger();
        EXPECT_EQ(map->MarkerCount(), 4);
        // Nothing is written before the record is saved.
        EXPECT_EQ(points(1).size(), 4);

        // One save writes the move, the edit, the deletion and the insert, then closes frmShop.
        click("frmShop", "btnSave");
        EXPECT_FALSE(f->isVisible());
    });
    click("frmMain", "btnShow");
    EXPECT_EQ(shownForms.first(), QStringLiteral("frmShop"));
    // Point 1 is moved, point 2 edited, point 3 gone, and point 5 untouched. The new row is last;
    // the apostrophe in the note survives the statement.
    const QStringList after = points(1);
    ASSERT_EQ(after.size(), 4) << after.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(after[0], QStringLiteral("50.123457|30.876543|first|1"));
    EXPECT_EQ(after[1], QStringLiteral("50.45|30.6|it's edited|2"));
    EXPECT_EQ(after[2], QStringLiteral("NULL|30|no place|0"));
    EXPECT_TRUE(after[3].endsWith(QStringLiteral("|new one|7"))) << after[3].toStdString();
    EXPECT_EQ(points(2), QStringList{"46|30|other shop|9"});
    // No message box or other dialog was shown during the whole run.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->texts().join(QLatin1Char('\n')).toStdString();
}

TEST_P(MapRecords, AFailingSaveChangesNoMarkerKeepsTheMapAndReportsTheError)
{
    // True is MySQL, which needs SIGNAL inside an IF; SQLite raises the error from a WHEN trigger.
    // Both refuse an update setting the note to 'bad'.
    if (GetParam())
        exec(QStringLiteral("CREATE TRIGGER points_refuse BEFORE UPDATE ON points FOR EACH ROW BEGIN "
                            "IF NEW.note = 'bad' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'note refused'; "
                            "END IF; END"));
    else
        exec(QStringLiteral("CREATE TRIGGER points_refuse BEFORE UPDATE ON points WHEN NEW.note = 'bad' "
                            "BEGIN SELECT RAISE(ABORT, 'note refused'); END"));
    // The points as they are before anything is changed, to compare after the failed save.
    const QStringList before = points(1);
    selectShop(QStringLiteral("Central"));
    whenShown([&](TAForm *f) {
        auto *map = on<TdbMap>("frmShop", "mapPoints");
        ASSERT_EQ(map->MarkerCount(), 3);
        // The insert and the deletion run first and succeed; the edit then fails.
        setMarker(map, QPointF(20, 20), QStringLiteral("new one"), QStringLiteral("7"));
        deleteFromMenu(map, indexOf(map, 3));
        const int second = indexOf(map, 2);
        whenShown([&](TAForm *) {
            on<TdbEdit>("frmPoint", "edNote")->setText(QStringLiteral("bad"));
            click("frmPoint", "btnSavePoint");
        });
        ASSERT_TRUE(map->ShowMarkerForm(second, false));
        // The shop's own field changes too, to check that its update is not written when a marker
        // fails.
        on<TdbEdit>("frmShop", "edName")->setText(QStringLiteral("Central 2"));

        click("frmShop", "btnSave");
        // Reported, the form still open, and the map as the user left it.
        EXPECT_TRUE(dialogs->texts().join(QLatin1Char('\n')).contains(QStringLiteral("note refused")))
            << dialogs->texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f->isVisible());
        // The map keeps all four markers: the new one still without an id, and the deleted one
        // still flagged for deletion.
        ASSERT_EQ(map->MarkerCount(), 4);
        EXPECT_EQ(map->markers()[3].dbID, -1);
        EXPECT_EQ(map->markers()[indexOf(map, 3)].data, QStringLiteral("delete"));
        EXPECT_EQ(map->markers()[second].values.value(0), QVariant(QStringLiteral("bad")));
        EXPECT_EQ(points(1), before);
        // The record's own update waits for its markers.
        EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM %1 WHERE id=1").arg(q("shops"))).toString(),
                  QStringLiteral("Central"));

        // Corrected, the same save goes through, once.
        whenShown([&](TAForm *) {
            on<TdbEdit>("frmPoint", "edNote")->setText(QStringLiteral("good"));
            click("frmPoint", "btnSavePoint");
        });
        ASSERT_TRUE(map->ShowMarkerForm(second, false));
        click("frmShop", "btnSave");
    });
    click("frmMain", "btnShow");
    const QStringList after = points(1);
    ASSERT_EQ(after.size(), 4) << after.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(after[1], QStringLiteral("50.45|30.6|good|2"));
    EXPECT_EQ(after.filter(QStringLiteral("|new one|7")).size(), 1);
    // Point 3 was deleted only by the successful save.
    EXPECT_TRUE(after.filter(QStringLiteral("third")).isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM %1 WHERE id=1").arg(q("shops"))).toString(),
              QStringLiteral("Central 2"));
}

TEST_P(MapRecords, TheRecordsOwnPositionIsOneMarkerThatTheSaveWritesBack)
{
    selectShop(QStringLiteral("Harbour"));
    whenShown([&](TAForm *) {
        auto *map = on<TdbMap>("frmPlace", "mapPlace");
        // On frmPlace the map is bound to the shops table itself, so there is one marker, carrying
        // the record's id 2 and its position.
        EXPECT_FALSE(map->ManyMarkers);
        ASSERT_EQ(map->MarkerCount(), 1);
        EXPECT_EQ(map->markers()[0].dbID, 2);
        EXPECT_NEAR(map->markers()[0].lat, 46.48, 1e-9);
        EXPECT_NEAR(map->centerLongitude(), 30.73, 1e-6);
        // Set marker replaces it.
        map->prepareMenu(QPointF(100, 100), false);
        // frmPlace's map has no marker form, so no action is queued. The new marker takes the
        // place of the old one.
        map->setMarkerAction()->trigger();
        ASSERT_EQ(map->MarkerCount(), 1);
        // Saved to six decimals: 46.123457 and 30.987654.
        map->moveMarker(0, 46.123456789, 30.987654321);
        click("frmPlace", "btnSavePlace");
    });
    click("frmMain", "btnPlace");
    EXPECT_NEAR(scalar(QStringLiteral("SELECT lat FROM %1 WHERE id=2").arg(q("shops"))).toDouble(), 46.123457, 1e-9);
    EXPECT_NEAR(scalar(QStringLiteral("SELECT lon FROM %1 WHERE id=2").arg(q("shops"))).toDouble(), 30.987654, 1e-9);

    // A record without a position shows no marker; saved without one, both columns are NULL.
    selectShop(QStringLiteral("Nowhere"));
    whenShown([&](TAForm *) {
        EXPECT_EQ(on<TdbMap>("frmPlace", "mapPlace")->MarkerCount(), 0);
        click("frmPlace", "btnSavePlace");
    });
    click("frmMain", "btnPlace");
    EXPECT_TRUE(scalar(QStringLiteral("SELECT lon FROM %1 WHERE id=3").arg(q("shops"))).isNull());
}

TEST_P(MapRecords, ANewRecordSavesItsChildMarkersUnderItsNewId)
{
    // Queued before btnNew is clicked; the new record's map starts empty.
    whenShown([&](TAForm *f) {
        auto *map = on<TdbMap>("frmShop", "mapPoints");
        EXPECT_TRUE(map->ManyMarkers);
        EXPECT_EQ(map->MarkerCount(), 0);
        on<TdbEdit>("frmShop", "edName")->setText(QStringLiteral("Market"));
        setMarker(map, QPointF(100, 100), QStringLiteral("gate"), QStringLiteral("1"));
        // An empty rank is saved as NULL.
        setMarker(map, QPointF(300, 200), QStringLiteral("yard"), QString());
        click("frmShop", "btnSave");
        EXPECT_FALSE(f->isVisible());
    });
    click("frmMain", "btnNew");
    const qint64 id = scalar(QStringLiteral("SELECT id FROM %1 WHERE name='Market'").arg(q("shops"))).toLongLong();
    // The three shops inserted in SetUp take ids 1 to 3, so the new shop's id is larger.
    ASSERT_GT(id, 3);
    const QStringList saved = points(int(id));
    ASSERT_EQ(saved.size(), 2) << saved.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(saved[0].endsWith(QStringLiteral("|gate|1")));
    EXPECT_TRUE(saved[1].endsWith(QStringLiteral("|yard|NULL")));
}

INSTANTIATE_TEST_SUITE_P(Dialects, MapRecords, ::testing::Values(false, true), DialectName);

} // namespace
