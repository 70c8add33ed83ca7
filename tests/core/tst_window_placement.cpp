// The main window's place: fitted into the available area of the right screen, and kept in a file
// that survives damage.
#include "window/window_placement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace orvane;

Q_DECLARE_METATYPE(std::optional<WindowState>)

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choose_frame_data()
    {
        QTest::addColumn<std::optional<WindowState>>("kept");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QRect>("expected");
        const QRect full(0, 0, 1280, 800);
        const QRect panel_below(0, 0, 1280, 760); // a task bar of 40 px at the bottom
        const QRect right(1280, 0, 1920, 1040);
        // The first start on a 1280 × 800 screen: the whole frame, title bar included, must fit.
        QTest::newRow("first start, exact screen")
            << std::optional<WindowState>() << QList<QRect>{full} << full;
        QTest::newRow("first start, task bar")
            << std::optional<WindowState>() << QList<QRect>{panel_below} << panel_below;
        QTest::newRow("first start, large screen centred")
            << std::optional<WindowState>() << QList<QRect>{QRect(0, 0, 1920, 1080)}
            << QRect(320, 140, 1280, 800);
        QTest::newRow("kept and fitting")
            << std::optional<WindowState>(WindowState{QRect(100, 50, 1000, 600), false})
            << QList<QRect>{QRect(0, 0, 1920, 1080)} << QRect(100, 50, 1000, 600);
        QTest::newRow("kept too tall for a smaller screen")
            << std::optional<WindowState>(WindowState{QRect(0, 0, 1600, 1000), false}) << QList<QRect>{full}
            << full;
        QTest::newRow("kept half off the bottom right")
            << std::optional<WindowState>(WindowState{QRect(900, 600, 800, 500), false}) << QList<QRect>{full}
            << QRect(480, 300, 800, 500);
        QTest::newRow("kept on the second screen stays there")
            << std::optional<WindowState>(WindowState{QRect(1500, 100, 1000, 700), false})
            << QList<QRect>{full, right} << QRect(1500, 100, 1000, 700);
        QTest::newRow("second screen gone: back on the primary")
            << std::optional<WindowState>(WindowState{QRect(2500, 100, 1000, 700), false})
            << QList<QRect>{full} << QRect(280, 100, 1000, 700);
        QTest::newRow("centre off every screen: the one overlapped most")
            << std::optional<WindowState>(WindowState{QRect(2900, -500, 400, 600), false})
            << QList<QRect>{full, right} << QRect(2800, 0, 400, 600);
        QTest::newRow("above the screen's top")
            << std::optional<WindowState>(WindowState{QRect(10, -200, 800, 600), false}) << QList<QRect>{full}
            << QRect(10, 0, 800, 600);
    }
    void choose_frame()
    {
        QFETCH(std::optional<WindowState>, kept);
        QFETCH(QList<QRect>, areas);
        QFETCH(QRect, expected);
        const QRect frame = orvane::choose_frame(kept, areas, QSize(1280, 800));
        QCOMPARE(frame, expected);
        // Whatever was kept, the frame lies on one screen's available area.
        bool inside = false;
        for (const QRect &area : areas)
            inside = inside || area.contains(frame);
        QVERIFY(inside);
    }

    void state_file_round_trip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("window_state.json"));
        QCOMPARE(read_window_state(path), std::nullopt);
        const WindowState state{QRect(-40, 25, 1100, 700), true, QMargins(1, 23, 1, 4)};
        QVERIFY(write_window_state(path, state));
        QCOMPARE(read_window_state(path), std::optional<WindowState>(state));
        const WindowState unframed{QRect(0, 0, 800, 600), false, std::nullopt};
        QVERIFY(write_window_state(path, unframed));
        QCOMPARE(read_window_state(path), std::optional<WindowState>(unframed));
        // A folder that cannot be written reports false instead of throwing.
        QVERIFY(!write_window_state(dir.filePath(QStringLiteral("no/such/folder/state.json")), state));
    }

    // The window is placed by its own area. A kept place that still fits gives back exactly the
    // area the window had, whatever frame the window manager drew round it; a file of an earlier
    // version (no margins kept) and a place that no longer fits take the assumed frame's or the
    // kept frame's margins off the fitted rectangle.
    void client_rect_comes_back_data()
    {
        QTest::addColumn<std::optional<WindowState>>("kept");
        QTest::addColumn<QRect>("client");
        const QMargins assumed(1, 30, 1, 1);
        const QMargins openbox(1, 23, 1, 4);
        const QRect left_at(61, 63, 1098, 653); // the window's own area when it was closed
        QTest::newRow("kept with its frame")
            << std::optional<WindowState>(WindowState{left_at.marginsAdded(openbox), false, openbox})
            << left_at;
        QTest::newRow("kept without a frame")
            << std::optional<WindowState>(WindowState{left_at, false, QMargins()}) << left_at;
        QTest::newRow("earlier version's file")
            << std::optional<WindowState>(WindowState{QRect(60, 40, 1100, 680), false, std::nullopt})
            << QRect(60, 40, 1100, 680).marginsRemoved(assumed);
        QTest::newRow("frame past the bottom, moved up")
            << std::optional<WindowState>(WindowState{QRect(100, 300, 1000, 600), false, openbox})
            << QRect(100, 200, 1000, 600).marginsRemoved(openbox);
        QTest::newRow("first start") << std::optional<WindowState>()
                                     << QRect(0, 0, 1280, 776).marginsRemoved(assumed);
    }
    void client_rect_comes_back()
    {
        QFETCH(std::optional<WindowState>, kept);
        QFETCH(QRect, client);
        const QList<QRect> areas{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 1024)};
        // The first start is on a screen with a panel at the bottom.
        const QList<QRect> first_start{QRect(0, 0, 1280, 776)};
        QCOMPARE(
            choose_client_rect(kept, kept ? areas : first_start, QSize(1280, 800), QMargins(1, 30, 1, 1)),
            client);
    }

    void damaged_state_is_ignored_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("x=1");
        QTest::newRow("array") << QByteArray("[1,2,3,4]");
        QTest::newRow("missing height") << QByteArray(R"({"x":0,"y":0,"width":800})");
        QTest::newRow("text size") << QByteArray(R"({"x":0,"y":0,"width":"800","height":600})");
        QTest::newRow("fraction") << QByteArray(R"({"x":0.5,"y":0,"width":800,"height":600})");
        QTest::newRow("tiny") << QByteArray(R"({"x":0,"y":0,"width":20,"height":10})");
        QTest::newRow("huge") << QByteArray(R"({"x":0,"y":0,"width":900000000,"height":600})");
        QTest::newRow("negative size") << QByteArray(R"({"x":0,"y":0,"width":-800,"height":600})");
    }

    // Damaged frame margins cost only the margins: the place itself is kept.
    void damaged_margins_are_forgotten_data()
    {
        QTest::addColumn<QByteArray>("margins");
        QTest::newRow("three") << QByteArray("[1,23,1]");
        QTest::newRow("negative") << QByteArray("[1,-23,1,1]");
        QTest::newRow("fraction") << QByteArray("[1,23.5,1,1]");
        QTest::newRow("text") << QByteArray(R"([1,"23",1,1])");
        QTest::newRow("wider than a frame") << QByteArray("[1,500,1,1]");
        QTest::newRow("not an array") << QByteArray("23");
    }
    void damaged_margins_are_forgotten()
    {
        QFETCH(QByteArray, margins);
        const QByteArray json =
            R"({"x":10,"y":20,"width":800,"height":600,"maximized":false,"frame_margins":)" + margins + "}";
        const std::optional<WindowState> state = parse_window_state(json);
        QVERIFY(state);
        QCOMPARE(state->frame, QRect(10, 20, 800, 600));
        QCOMPARE(state->frame_margins, std::nullopt);
    }
    void damaged_state_is_ignored()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(parse_window_state(json), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
