// The postal lookups on a small database made here (every rule of both directions, and a missing
// or damaged database), then a handful of real codes against the shipped database.
#include "text/zipcode_lookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <optional>

using namespace orvane;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

struct Row
{
    const char *zipcode;
    const char *prefecture;
    const char *city;
    const char *town;
    std::optional<int> chome_start;
    std::optional<int> chome_end;
};

const Row FIXTURE[] = {
    {"1000005", "東京都", "千代田区", "丸の内", {}, {}},
    {"1000000", "東京都", "千代田区", "", {}, {}},
    // A town area split by house numbers: two codes and no block ranges.
    {"1020081", "東京都", "千代田区", "一番町", {}, {}},
    {"1020082", "東京都", "千代田区", "一番町", {}, {}},
    {"0600000", "北海道", "札幌市中央区", "", {}, {}},
    {"0600042", "北海道", "札幌市中央区", "大通西", 1, 19},
    {"0640820", "北海道", "札幌市中央区", "大通西", 20, 28},
    // Names as people read them, with the long-vowel mark and full-width digits.
    {"0030030", "北海道", "札幌市白石区", "流通センター", {}, {}},
    {"0010011", "北海道", "札幌市北区", "北１１条西", {}, {}},
    // One code, two prefectures; one code, two town areas.
    {"4980000", "愛知県", "弥富市", "", {}, {}},
    {"4980000", "三重県", "桑名郡木曽岬町", "", {}, {}},
    {"9218046", "石川県", "金沢市", "大桑町", {}, {}},
    {"9218046", "石川県", "金沢市", "三小牛町", {}, {}},
    // The same town area twice for one code (two ranges of its blocks): still one address.
    {"1320013", "東京都", "江戸川区", "江戸川", 1, 3},
    {"1320013", "東京都", "江戸川区", "江戸川", 4, 4},
    {"1340013", "東京都", "江戸川区", "江戸川", 4, 6},
};

void make_postal_db(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE zipcodes (zipcode TEXT NOT NULL, prefecture TEXT NOT NULL, city TEXT NOT NULL,"
            " town TEXT NOT NULL DEFAULT '', chome_start INTEGER, chome_end INTEGER)");
    db.exec("CREATE INDEX idx_zipcodes_zipcode ON zipcodes (zipcode)");
    db.exec("CREATE INDEX idx_zipcodes_prefecture_city ON zipcodes (prefecture, city)");
    SQLite::Statement st(db, "INSERT INTO zipcodes VALUES (?, ?, ?, ?, ?, ?)");
    for (const Row &r : FIXTURE) {
        st.reset();
        st.clearBindings();
        st.bind(1, r.zipcode);
        st.bind(2, r.prefecture);
        st.bind(3, r.city);
        st.bind(4, r.town);
        if (r.chome_start)
            st.bind(5, *r.chome_start);
        if (r.chome_end)
            st.bind(6, *r.chome_end);
        st.exec();
    }
}

std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

const QString SHIPPED_DB = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/../assets/zipcode.db");

} // namespace

class TestZipcodeLookup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("zipcode.db"));
        make_postal_db(m_db);
    }

    void normalization_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("mark, full-width digits and hyphen") << "〒１００－０００５"
                                                            << "100-0005";
        QTest::newRow("blanks around and after the marks") << "  〒〒 100-0005 "
                                                           << "100-0005";
        QTest::newRow("long-vowel mark") << "センター"
                                         << "センタ-";
        QTest::newRow("a mark inside stays") << "東京〒"
                                             << "東京〒";
    }
    void normalization()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(normalize_postal_text(text), normalized);
    }

    void format()
    {
        QCOMPARE(format_postal_code(QStringLiteral("1000005")), QStringLiteral("100-0005"));
        QCOMPARE(format_postal_code(QStringLiteral("100-0005")), QStringLiteral("100-0005"));
    }

    void address_of_code_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<QString>>("address");
        QTest::newRow("hyphen") << "100-0005" << some("東京都千代田区丸の内");
        QTest::newRow("mark, full-width digits, full-width hyphen")
            << "〒１００－０００５" << some("東京都千代田区丸の内");
        QTest::newRow("plain digits") << "0600042" << some("北海道札幌市中央区大通西");
        QTest::newRow("municipality only") << "060-0000" << some("北海道札幌市中央区");
        QTest::newRow("name shown with its long-vowel mark")
            << "003-0030" << some("北海道札幌市白石区流通センター");
        QTest::newRow("one town area in two rows") << "132-0013" << some("東京都江戸川区江戸川");
        QTest::newRow("two prefectures") << "498-0000" << std::optional<QString>();
        QTest::newRow("two town areas") << "921-8046" << std::optional<QString>();
        QTest::newRow("unknown") << "999-9999" << std::optional<QString>();
        QTest::newRow("six digits") << "100-000" << std::optional<QString>();
        QTest::newRow("eight digits") << "100-00051" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }
    void address_of_code()
    {
        QFETCH(QString, code);
        QFETCH(std::optional<QString>, address);
        QCOMPARE(lookup_address_by_postal_code(code, m_db), address);
    }

    void code_of_address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("town area with one code") << "東京都千代田区丸の内1-9-1" << some("1000005");
        QTest::newRow("full-width block and house numbers")
            << "東京都千代田区丸の内１－９－１" << some("1000005");
        QTest::newRow("municipality only") << "北海道札幌市中央区南1条" << some("0600000");
        QTest::newRow("block in the first range") << "北海道札幌市中央区大通西5丁目" << some("0600042");
        QTest::newRow("block in the second range") << "北海道札幌市中央区大通西25丁目3" << some("0640820");
        QTest::newRow("block with a blank") << "北海道札幌市中央区大通西 25 丁目" << some("0640820");
        QTest::newRow("block with an ideographic space")
            << "北海道札幌市中央区大通西25　丁目" << some("0640820");
        QTest::newRow("full-width block number") << "北海道札幌市中央区大通西２５丁目" << some("0640820");
        QTest::newRow("no block number") << "北海道札幌市中央区大通西" << std::optional<QString>();
        QTest::newRow("block outside every range")
            << "北海道札幌市中央区大通西30丁目" << std::optional<QString>();
        QTest::newRow("block number in kanji")
            << "北海道札幌市中央区大通西五丁目" << std::optional<QString>();
        QTest::newRow("block in two codes' ranges")
            << "東京都江戸川区江戸川4丁目" << std::optional<QString>();
        QTest::newRow("block in one code's second range") << "東京都江戸川区江戸川2丁目" << some("1320013");
        QTest::newRow("split by house numbers") << "東京都千代田区一番町5" << std::optional<QString>();
        QTest::newRow("prefecture left out") << "札幌市中央区大通西5丁目" << std::optional<QString>();
        QTest::newRow("long-vowel mark typed as a hyphen")
            << "北海道札幌市白石区流通センタ-1-2" << some("0030030");
        QTest::newRow("long-vowel mark as written") << "北海道札幌市白石区流通センター1-2" << some("0030030");
        QTest::newRow("full-width digits in the stored name")
            << "北海道札幌市北区北11条西7丁目" << some("0010011");
        QTest::newRow("leading mark and blanks") << " 〒 東京都千代田区丸の内" << some("1000005");
        QTest::newRow("municipality unknown") << "東京都渋谷区道玄坂" << std::optional<QString>();
        QTest::newRow("empty") << "   " << std::optional<QString>();
    }
    void code_of_address()
    {
        QFETCH(QString, address);
        QFETCH(std::optional<QString>, code);
        QCOMPARE(lookup_postal_code(address, m_db), code);
    }

    // Without a usable database every lookup gives nothing, and nothing is created.
    void unusable_database()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing.db"));
        QCOMPARE(lookup_address_by_postal_code(QStringLiteral("100-0005"), missing),
                 std::optional<QString>());
        QCOMPARE(lookup_postal_code(QStringLiteral("東京都千代田区丸の内"), missing),
                 std::optional<QString>());
        QVERIFY(!QFile::exists(missing));

        const QString garbage = m_dir.filePath(QStringLiteral("garbage.db"));
        {
            QFile f(garbage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, '\x5a'));
        }
        const QString no_table = m_dir.filePath(QStringLiteral("no_table.db"));
        {
            SQLite::Database db(no_table.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE other (x)");
        }
        // A real database cut off halfway through.
        const QString cut = m_dir.filePath(QStringLiteral("cut.db"));
        QVERIFY(QFile::copy(SHIPPED_DB, cut));
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() / 2));
        }
        for (const QString &path : {garbage, no_table, cut, m_dir.path()}) {
            QCOMPARE(lookup_address_by_postal_code(QStringLiteral("100-0005"), path),
                     std::optional<QString>());
            QCOMPARE(lookup_postal_code(QStringLiteral("北海道札幌市中央区大通西25丁目"), path),
                     std::optional<QString>());
        }
    }

    void shipped_database_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("by_code");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("100-0005") << "100-0005" << true << some("東京都千代田区丸の内");
        QTest::newRow("060-0042") << "060-0042" << true << some("北海道札幌市中央区大通西");
        QTest::newRow("064-0820") << "〒０６４－０８２０" << true << some("北海道札幌市中央区大通西");
        QTest::newRow("498-0000, two prefectures") << "498-0000" << true << std::optional<QString>();
        QTest::newRow("921-8046, two town areas") << "921-8046" << true << std::optional<QString>();
        QTest::newRow("003-0030, long-vowel mark")
            << "003-0030" << true << some("北海道札幌市白石区流通センター");
        QTest::newRow("丸の内") << "東京都千代田区丸の内1丁目9-1" << false << some("1000005");
        QTest::newRow("大通西5丁目") << "北海道札幌市中央区大通西5丁目" << false << some("0600042");
        QTest::newRow("大通西25丁目") << "北海道札幌市中央区大通西25丁目" << false << some("0640820");
        QTest::newRow("大通西 without block")
            << "北海道札幌市中央区大通西" << false << std::optional<QString>();
        QTest::newRow("流通センタ-") << "北海道札幌市白石区流通センタ－４丁目" << false << some("0030030");
    }
    void shipped_database()
    {
        QFETCH(QString, input);
        QFETCH(bool, by_code);
        QFETCH(std::optional<QString>, expected);
        QVERIFY2(QFile::exists(SHIPPED_DB), "assets/zipcode.db is missing");
        if (by_code)
            QCOMPARE(lookup_address_by_postal_code(input, SHIPPED_DB), expected);
        else
            QCOMPARE(lookup_postal_code(input, SHIPPED_DB), expected);
    }

    // All of the list is there, with its indexes.
    void shipped_database_size()
    {
        SQLite::Database db(SHIPPED_DB.toStdString(), SQLite::OPEN_READONLY);
        const int codes = db.execAndGet("SELECT COUNT(DISTINCT zipcode) FROM zipcodes").getInt();
        QVERIFY2(codes > 115000 && codes < 130000, qPrintable(QString::number(codes)));
        QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                               "('idx_zipcodes_zipcode', 'idx_zipcodes_prefecture_city')")
                     .getInt(),
                 2);
        // No note of the list is left in a town name.
        QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM zipcodes WHERE town LIKE '%以下に掲載がない場合%' OR "
                               "town LIKE '%次のビルを除く%' OR town LIKE '%がくる場合%'")
                     .getInt(),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestZipcodeLookup)
#include "tst_zipcode_lookup.moc"
