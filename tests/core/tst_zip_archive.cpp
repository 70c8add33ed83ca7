// The ZIP wrapper shared by the workbook reader and the backups: writing, finding and reading
// entries, the reasons an archive does not open, and that an unclosed archive is never written.
#include "text/zip_archive.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <zip.h>

using namespace orvane;

Q_DECLARE_METATYPE(ZipArchive::OpenError)

namespace {

void add(const ZipArchive &za, const QByteArray &name, const QByteArray &data)
{
    zip_source_t *src = zip_source_buffer(za.handle(), data.constData(), zip_uint64_t(data.size()), 0);
    QVERIFY(src);
    QVERIFY(zip_file_add(za.handle(), name.constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
}

QByteArray read_all(const ZipArchive &za, quint64 index, qint64 block)
{
    ZipEntryReader reader(za, index);
    if (!reader.is_open())
        return "<not open>";
    QByteArray out;
    QByteArray buf(block, Qt::Uninitialized);
    for (qint64 n; (n = reader.read(buf.data(), block)) != 0;) {
        if (n < 0)
            return "<error: " + reader.error_text().toUtf8() + '>';
        out.append(buf.constData(), n);
    }
    return out;
}

} // namespace

class TestZipArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    void written_entries_read_back()
    {
        const QString path = m_dir.filePath(QStringLiteral("round.zip"));
        const QByteArray big(300 * 1000, 'x');
        // The data must outlive the archive until it is closed: libzip reads the buffers then.
        const QByteArray small = "見積";
        {
            ZipArchive za(path, ZipArchive::Mode::Create);
            QVERIFY(za.is_open());
            QCOMPARE(za.open_error(), ZipArchive::OpenError::None);
            add(za, "xl/Workbook.xml", small);
            add(za, "データ/big.bin", big);
            QString error;
            QVERIFY2(za.close(&error), qPrintable(error));
            QVERIFY(!za.is_open());
        }

        const ZipArchive za(path, ZipArchive::Mode::ReadChecked);
        QVERIFY(za.is_open());
        QCOMPARE(za.entry_count(), qint64(2));
        QCOMPARE(za.entry_name(1), std::optional<QString>(QStringLiteral("データ/big.bin")));
        QCOMPARE(za.entry_name(2), std::nullopt);
        QCOMPARE(za.find(QStringLiteral("xl/Workbook.xml")), std::optional<quint64>(0));
        QCOMPARE(za.find(QStringLiteral("xl/workbook.xml")), std::nullopt);
        QCOMPARE(za.find(QStringLiteral("XL/WORKBOOK.XML"), Qt::CaseInsensitive), std::optional<quint64>(0));
        QCOMPARE(za.find(QStringLiteral("データ/big.bin")), std::optional<quint64>(1));
        QCOMPARE(za.entry_size(1), std::optional<quint64>(quint64(big.size())));
        QCOMPARE(read_all(za, 0, 1), small);
        QCOMPARE(read_all(za, 1, 64 * 1024), big);
        QCOMPARE(read_all(za, 7, 16), QByteArray("<not open>"));
    }

    void unclosed_archive_is_not_written()
    {
        const QString path = m_dir.filePath(QStringLiteral("discarded.zip"));
        {
            ZipArchive za(path, ZipArchive::Mode::Create);
            QVERIFY(za.is_open());
            add(za, "a.txt", "a");
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void open_errors_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<ZipArchive::OpenError>("error");
        QTest::newRow("missing") << QByteArray() << ZipArchive::OpenError::NotFound;
        QTest::newRow("text") << QByteArray("品名,単価\nりんご,100\n") << ZipArchive::OpenError::NotZip;
        // An end-of-directory record that promises an entry the file does not hold.
        QTest::newRow("inconsistent") << QByteArray::fromHex("504b0506000000000100010030000000000000000000")
                                      << ZipArchive::OpenError::NotZip;
    }
    void open_errors()
    {
        QFETCH(QByteArray, content);
        QFETCH(ZipArchive::OpenError, error);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".zip");
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const ZipArchive za(path, ZipArchive::Mode::ReadChecked);
        QVERIFY(!za.is_open());
        QCOMPARE(za.open_error(), error);
        QVERIFY(!za.open_error_text().isEmpty());
        QCOMPARE(za.entry_count(), qint64(-1));
        QCOMPARE(za.find(QStringLiteral("a")), std::nullopt);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_APPLESS_MAIN(TestZipArchive)
#include "tst_zip_archive.moc"
