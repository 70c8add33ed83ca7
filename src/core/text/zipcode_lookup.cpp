#include "text/zipcode_lookup.h"

#include "config/config.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <exception>
#include <vector>

namespace orvane {

namespace {

QString column_text(const SQLite::Column &column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

// The postal database, read-only, or nothing when there is no file. An open never creates one.
std::optional<SQLite::Database> open_postal_db(const QString &db_path)
{
    if (db_path.isEmpty() || !QFileInfo(db_path).isFile())
        return std::nullopt;
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(db_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
        QStringLiteral("?mode=ro");
    return SQLite::Database(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
}

struct Candidate
{
    QString zipcode;
    qsizetype matched_length = 0;
    std::optional<int> chome_start;
    std::optional<int> chome_end;
};

std::optional<QString> address_to_code(SQLite::Database &db, const QString &address)
{
    QString prefecture;
    qsizetype prefecture_length = 0;
    {
        // The distinct names by skipping along the index, one seek each, rather than a scan of
        // every row.
        SQLite::Statement st(db, "WITH RECURSIVE p(name) AS (SELECT MIN(prefecture) FROM zipcodes "
                                 "UNION ALL SELECT (SELECT MIN(prefecture) FROM zipcodes WHERE prefecture > "
                                 "p.name) FROM p WHERE p.name IS NOT NULL) "
                                 "SELECT name FROM p WHERE name IS NOT NULL");
        while (st.executeStep()) {
            const QString name = column_text(st.getColumn(0));
            const QString key = normalize_postal_text(name);
            if (!key.isEmpty() && key.size() > prefecture_length && address.startsWith(key)) {
                prefecture = name;
                prefecture_length = key.size();
            }
        }
    }
    if (prefecture.isEmpty())
        return std::nullopt;
    const QString rest = address.mid(prefecture_length);

    // Only the municipalities that the rest begins with can hold a matching town area, so the
    // town areas are read for those alone.
    QStringList cities;
    {
        SQLite::Statement st(
            db, "WITH RECURSIVE c(name) AS (SELECT MIN(city) FROM zipcodes WHERE prefecture = ?1 "
                "UNION ALL SELECT (SELECT MIN(city) FROM zipcodes WHERE prefecture = ?1 AND "
                "city > c.name) FROM c WHERE c.name IS NOT NULL) "
                "SELECT name FROM c WHERE name IS NOT NULL");
        st.bind(1, prefecture.toStdString());
        while (st.executeStep()) {
            const QString city = column_text(st.getColumn(0));
            if (rest.startsWith(normalize_postal_text(city)))
                cities.append(city);
        }
    }

    std::vector<Candidate> kept;
    qsizetype longest = -1;
    SQLite::Statement st(db, "SELECT zipcode, town, chome_start, chome_end FROM zipcodes "
                             "WHERE prefecture = ? AND city = ?");
    for (const QString &city : cities) {
        st.reset();
        st.bind(1, prefecture.toStdString());
        st.bind(2, city.toStdString());
        while (st.executeStep()) {
            const QString key = normalize_postal_text(city + column_text(st.getColumn(1)));
            if (!rest.startsWith(key) || key.size() < longest)
                continue;
            if (key.size() > longest) {
                kept.clear();
                longest = key.size();
            }
            Candidate c;
            c.zipcode = column_text(st.getColumn(0));
            c.matched_length = key.size();
            if (!st.getColumn(2).isNull())
                c.chome_start = st.getColumn(2).getInt();
            if (!st.getColumn(3).isNull())
                c.chome_end = st.getColumn(3).getInt();
            kept.push_back(std::move(c));
        }
    }
    if (kept.empty())
        return std::nullopt;
    QSet<QString> codes;
    for (const Candidate &c : kept)
        codes.insert(c.zipcode);
    if (codes.size() == 1)
        return *codes.begin();

    // \s with Unicode properties: the ideographic space (U+3000) of Japanese addresses is white space.
    static const QRegularExpression block(QStringLiteral("([0-9]+)\\s*丁目"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = block.match(rest.mid(longest));
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = m.captured(1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    QSet<QString> in_range;
    for (const Candidate &c : kept) {
        if (c.chome_start && c.chome_end && *c.chome_start <= number && number <= *c.chome_end)
            in_range.insert(c.zipcode);
    }
    if (in_range.size() == 1)
        return *in_range.begin();
    return std::nullopt;
}

} // namespace

QString normalize_postal_text(const QString &text)
{
    QString out = text.trimmed();
    qsizetype marks = 0;
    while (marks < out.size() && out.at(marks) == QChar(0x3012)) // 〒
        ++marks;
    if (marks > 0)
        out = out.mid(marks).trimmed();
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(char16_t(u - 0xFF10 + '0'));
        else if (u == 0xFF0D || u == 0x30FC) // －, ー
            c = QLatin1Char('-');
    }
    return out;
}

QString format_postal_code(const QString &digits)
{
    static const QRegularExpression seven(QStringLiteral("^[0-9]{7}$"));
    if (!seven.match(digits).hasMatch())
        return digits;
    return digits.left(3) + QLatin1Char('-') + digits.mid(3);
}

std::optional<QString> lookup_address_by_postal_code(const QString &zipcode, const QString &db_path)
{
    QString digits;
    for (const QChar c : normalize_postal_text(zipcode)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.size() != 7)
        return std::nullopt;
    try {
        std::optional<SQLite::Database> db = open_postal_db(db_path);
        if (!db)
            return std::nullopt;
        SQLite::Statement st(*db, "SELECT DISTINCT prefecture, city, town FROM zipcodes WHERE zipcode = ?");
        st.bind(1, digits.toStdString());
        std::optional<QString> found;
        while (st.executeStep()) {
            if (found)
                return std::nullopt; // several town areas share the code
            found =
                column_text(st.getColumn(0)) + column_text(st.getColumn(1)) + column_text(st.getColumn(2));
        }
        return found;
    } catch (const std::exception &) {
        // A damaged or foreign file reads as no database at all.
        return std::nullopt;
    }
}

std::optional<QString> lookup_address_by_postal_code(const QString &zipcode)
{
    return lookup_address_by_postal_code(zipcode, config::paths().zipcode_db_path);
}

std::optional<QString> lookup_postal_code(const QString &address, const QString &db_path)
{
    const QString normalized = normalize_postal_text(address);
    if (normalized.isEmpty())
        return std::nullopt;
    try {
        std::optional<SQLite::Database> db = open_postal_db(db_path);
        if (!db)
            return std::nullopt;
        return address_to_code(*db, normalized);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> lookup_postal_code(const QString &address)
{
    return lookup_postal_code(address, config::paths().zipcode_db_path);
}

} // namespace orvane
